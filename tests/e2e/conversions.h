// What the end-to-end tests of the signal sources share: the conversions a run recorded, read
// back from its --record CSV with Python's csv module, and libsigrok's leaks set aside.
#pragma once

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "e2e/host_run.h"
#include "e2e/recording_readers.h"

namespace e2e {

struct Conversion {
    double time_s;
    int code;
};

// The conversions of `input` in the run's r.csv.
inline std::vector<Conversion> conversions(const HostRun& run, int input) {
    const nlohmann::json csv = python_read("csv", run.dir / "r.csv");
    std::vector<Conversion> out;
    if (csv.is_null()) {
        ADD_FAILURE() << "r.csv does not read";
        return out;
    }
    for (const nlohmann::json& row : csv["rows"]) {
        if (row[1].get<int>() == input) {
            out.push_back({row[0].get<double>(), row[2].get<int>()});
        }
    }
    return out;
}

// For the runs that reach libsigrok: its own leaks, found only with full stacks, are not ours.
inline const std::string kSigrokLeaks =
    "export ASAN_OPTIONS=\"$ASAN_OPTIONS:fast_unwind_on_malloc=0\" "
    "LSAN_OPTIONS=\"suppressions=" TESTS_SOURCE_DIR
    "/e2e/sigrok_lsan.supp:print_suppressions=0\"; ";

// A session's channel in volts as sigrok-cli reads it back: "A1: 3.0902 V DC", "A1: 0.0 mV DC".
inline std::vector<double> session_volts(const std::filesystem::path& session,
                                         const std::string& channel) {
    std::vector<double> volts;
    std::istringstream lines(run_command("sigrok-cli -i " + quoted(session) + " -O analog").out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string name;
        std::string unit;
        double value = 0;
        if (fields >> name >> value >> unit && name == channel + ":") {
            volts.push_back(unit == "mV" ? value / 1000 : value);
        }
    }
    return volts;
}

inline std::string lines_of(const std::string& text) {
    return std::to_string(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace e2e
