// One file named by several inputs, into the real binary: a WAV, a sigrok session and a CSV file
// of eight channels (tests/e2e/shared_files.py), two and eight inputs each taking its own
// channel, by number or by name. Every conversion is checked code for code against the file as
// its format's own tool reads it (sox, sigrok-cli, Python's csv), and strace shows the file
// opened once however many inputs take it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/conversions.h"
#include "e2e/host_run.h"
#include "e2e/recording_readers.h"

namespace {

namespace fs = std::filesystem;
using e2e::Conversion;
using e2e::HostRun;

constexpr double kRateHz = 1000;
constexpr std::size_t kFrames = 1500;

// The files, made once, copied into a run's directory.
std::string copy_shared_files() {
    static const fs::path made = [] {
        const fs::path dir = e2e::fresh_scratch_dir("shared_files");
        e2e::run_command("cd " + e2e::quoted(dir) +
                         " && python3 '" TESTS_SOURCE_DIR "/e2e/shared_files.py'");
        return dir;
    }();
    return "cp " + e2e::quoted(made) + "/* . && ";
}

// The codes of each channel of eight.wav as sox reads them (-1..1 full scale).
std::vector<std::vector<int>> wav_codes(const fs::path& wav) {
    std::vector<std::vector<int>> channels(8);
    std::istringstream lines(e2e::run_command("sox " + e2e::quoted(wav) + " -t dat -").out);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == ';') {
            continue;
        }
        std::istringstream fields(line);
        double time = 0;
        fields >> time;
        for (std::vector<int>& channel : channels) {
            double value = 0;
            fields >> value;
            channel.push_back(static_cast<int>(std::lround(value * 128 + 128)));
        }
    }
    return channels;
}

// The codes of each channel P0..P7 of eight.sr as sigrok-cli reads it (0..5 V): "P3: 4.69 V DC",
// "P0: 0.00 V DC", or in mV.
std::vector<std::vector<int>> session_codes(const fs::path& session) {
    std::vector<std::vector<int>> channels(8);
    std::istringstream lines(
        e2e::run_command("sigrok-cli -i " + e2e::quoted(session) + " -O analog 2>/dev/null").out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string name;
        std::string unit;
        double volts = 0;
        if (fields >> name >> volts >> unit && name.size() == 3 && name[0] == 'P' &&
            name[1] >= '0' && name[1] <= '7') {
            volts = unit == "mV" ? volts / 1000 : volts;
            channels[static_cast<std::size_t>(name[1] - '0')].push_back(
                static_cast<int>(std::lround(volts * 255 / 5)));
        }
    }
    return channels;
}

// The code columns of eight.csv as Python's csv reads them.
std::vector<std::vector<int>> csv_codes(const fs::path& csv) {
    std::vector<std::vector<int>> channels(8);
    const nlohmann::json table = e2e::python_read("table", csv, "','");
    for (const nlohmann::json& row : table["rows"]) {
        for (std::size_t c = 0; c < 8; ++c) {
            channels[c].push_back(row[c + 1].get<int>());
        }
    }
    return channels;
}

// How many times the run opened `file`, by its strace log.
int opens_of(const HostRun& run, const std::string& file) {
    std::ifstream trace(run.dir / "trace.txt");
    int opens = 0;
    for (std::string line; std::getline(trace, line);) {
        opens += line.find("open") != std::string::npos &&
                         line.find("\"" + file + "\"") != std::string::npos
                     ? 1
                     : 0;
    }
    return opens;
}

struct SharedCase {
    const char* name;
    const char* file;
    // The channel each input takes, input k the k-th; a name where `names` is given.
    std::vector<int> channels;
    const char* names;  // "P%d" or "P%d_code": the channel by its name; nullptr: by number
    bool loops;         // a WAV or a session plays again; a CSV holds its last row
};

class SharedFile : public testing::TestWithParam<SharedCase> {};

TEST_P(SharedFile, EachInputTakesItsOwnChannelFromOneOpening) {
    const SharedCase& c = GetParam();
    std::string inputs;
    for (std::size_t k = 0; k < c.channels.size(); ++k) {
        std::string channel = std::to_string(c.channels[k]);
        if (c.names != nullptr) {
            char name[16];
            std::snprintf(name, sizeof name, c.names, c.channels[k]);
            channel = name;
        }
        inputs += " --input " + std::to_string(k) + "=file:" + c.file + "#" + channel;
    }
    // LeakSanitizer cannot look at a process strace follows.
    const HostRun run =
        e2e::run_host(TOVA_EXE, "--run-for 2s --record r.csv" + inputs, "",
                      copy_shared_files() +
                          "export ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\"; "
                          "strace -f -qq --seccomp-bpf -e trace=open,openat -o trace.txt ");
    ASSERT_EQ(run.exit_code, e2e::kExitStopped) << run.stderr_text();
    EXPECT_EQ(opens_of(run, c.file), 1);

    const std::string file = c.file;
    const std::vector<std::vector<int>> codes = file.ends_with(".wav") ? wav_codes(run.dir / file)
                                                : file.ends_with(".sr")
                                                    ? session_codes(run.dir / file)
                                                    : csv_codes(run.dir / file);
    // The run's conversions by input, read once with Python's csv.
    std::vector<std::vector<Conversion>> by_input(8);
    const nlohmann::json recorded = e2e::python_read("csv", run.dir / "r.csv");
    ASSERT_FALSE(recorded.is_null());
    for (const nlohmann::json& row : recorded["rows"]) {
        by_input.at(row[1].get<std::size_t>()).push_back({row[0].get<double>(), row[2].get<int>()});
    }
    for (std::size_t k = 0; k < c.channels.size(); ++k) {
        const std::vector<int>& channel = codes[static_cast<std::size_t>(c.channels[k])];
        ASSERT_EQ(channel.size(), kFrames) << c.file << " channel " << c.channels[k];
        const std::vector<Conversion>& converted = by_input[k];
        // TOVA converts its eight inputs in turn: 250 conversions each in two seconds.
        ASSERT_GE(converted.size(), 240U) << "input " << k;
        for (const Conversion& conversion : converted) {
            const auto frame = static_cast<std::size_t>(std::floor(conversion.time_s * kRateHz));
            const std::size_t at = c.loops ? frame % kFrames : std::min(frame, kFrames - 1);
            ASSERT_EQ(conversion.code, channel[at])
                << "input " << k << " at " << conversion.time_s << " s";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    TwoAndEightInputs, SharedFile,
    testing::Values(
        SharedCase{"WavTwo", "eight.wav", {3, 5}, nullptr, true},
        SharedCase{"WavEight", "eight.wav", {7, 6, 5, 4, 3, 2, 1, 0}, nullptr, true},
        SharedCase{"SessionTwoByName", "eight.sr", {6, 1}, "P%d", true},
        SharedCase{"SessionEight", "eight.sr", {7, 6, 5, 4, 3, 2, 1, 0}, nullptr, true},
        SharedCase{"SessionEightSameChannel", "eight.sr", {2, 2, 2, 2, 5, 5, 5, 5}, nullptr, true},
        SharedCase{"CsvEightByName", "eight.csv", {0, 7, 1, 6, 2, 5, 3, 4}, "P%d_code", false}),
    [](const testing::TestParamInfo<SharedCase>& param) { return std::string(param.param.name); });

}  // namespace
