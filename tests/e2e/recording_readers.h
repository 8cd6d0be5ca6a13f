// Recordings read back with the formats' own tools, never with the project's code: Python's csv
// and wave modules (read_recording.py), soxi and sox, sigrok-cli.
#pragma once

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace e2e {

struct CommandOutput {
    int exit_code = -1;
    std::string out;
};

inline CommandOutput run_command(const std::string& command) {
    CommandOutput result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    std::array<char, 65536> buffer{};
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) {
        result.out.append(buffer.data(), n);
    }
    const int status = ::pclose(pipe);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

inline std::string quoted(const std::filesystem::path& path) {
    return "'" + path.string() + "'";
}

// read_recording.py's JSON ("csv" or "wav"); null when Python could not read the file.
inline nlohmann::json python_read(const char* kind, const std::filesystem::path& path,
                                  const std::string& more = "") {
    const CommandOutput output =
        run_command("python3 '" TESTS_SOURCE_DIR "/e2e/read_recording.py' " + std::string(kind) +
                    " " + quoted(path) + " " + more + " 2>&1");
    if (output.exit_code != 0) {
        return nullptr;
    }
    return nlohmann::json::parse(output.out, nullptr, false);
}

// "Channels       : 8" and the like, from soxi.
inline std::map<std::string, std::string> soxi_fields(const std::filesystem::path& path) {
    std::map<std::string, std::string> fields;
    std::istringstream lines(run_command("soxi " + quoted(path) + " 2>&1").out);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        std::string key = line.substr(0, colon);
        while (!key.empty() && key.back() == ' ') {
            key.pop_back();
        }
        const std::size_t value = line.find_first_not_of(' ', colon + 1);
        fields[key] = value == std::string::npos ? std::string() : line.substr(value);
    }
    return fields;
}

// sox's text form of the samples: one row per frame, the time and each channel in -1..1.
inline std::vector<std::vector<double>> sox_dat_rows(const std::filesystem::path& path) {
    std::vector<std::vector<double>> rows;
    std::istringstream lines(run_command("sox " + quoted(path) + " -t dat - 2>&1").out);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == ';') {
            continue;
        }
        std::istringstream numbers(line);
        std::vector<double> row;
        for (double value = 0; numbers >> value;) {
            row.push_back(value);
        }
        rows.push_back(row);
    }
    return rows;
}

// sigrok-cli's CSV output of an analog session: "; ..." comment lines, a line of units
// ("V DC,V DC,..."), then one row per sample with a value per channel. (sigrok-cli 0.5.2 first
// prints each one-channel packet as "AD3: 2.51 V DC" lines; those are left aside.)
struct SigrokCsv {
    std::vector<std::string> comments;
    std::string units;
    std::vector<std::vector<double>> rows;
    int exit_code = -1;
};

inline SigrokCsv sigrok_csv(const std::filesystem::path& path) {
    SigrokCsv result;
    const CommandOutput output = run_command("sigrok-cli -i " + quoted(path) + " -O csv 2>&1");
    result.exit_code = output.exit_code;
    std::istringstream lines(output.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(';', 0) == 0) {
            result.comments.push_back(line);
        } else if (line.rfind("V DC", 0) == 0) {
            result.units = line;
        } else if (!result.units.empty()) {
            std::vector<double> row;
            std::istringstream fields(line);
            for (std::string field; std::getline(fields, field, ',');) {
                row.push_back(std::stod(field));
            }
            result.rows.push_back(row);
        }
    }
    return result;
}

}  // namespace e2e
