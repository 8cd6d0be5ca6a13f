// A run of either binary, headless, in a fresh directory named after the test: the program's
// directory "prog" and the current directory the run's own, no printer.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "e2e/e2e_scratch.h"
#include "e2e/recording_readers.h"

namespace e2e {

// The host's exit codes the tests look for.
inline constexpr int kExitUsage = 2;
inline constexpr int kExitRecordingFailed = 123;
inline constexpr int kExitStopped = 124;

struct HostRun {
    int exit_code = -1;
    std::filesystem::path dir;
    [[nodiscard]] std::string stderr_text() const {
        std::ifstream in(dir / "stderr.txt");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    [[nodiscard]] nlohmann::json state() const {
        std::ifstream in(dir / "state.json");
        return nlohmann::json::parse(in, nullptr, false);
    }
};

// Named after the test, or after the suite in a suite's set-up.
inline std::filesystem::path scratch() {
    const testing::UnitTest& tests = *testing::UnitTest::GetInstance();
    const std::string name = tests.current_test_info() != nullptr
                                 ? tests.current_test_info()->name()
                                 : tests.current_test_suite()->name();
    return fresh_scratch_dir("run_" + name);
}

// Runs `exe` headless in a fresh directory; `shell_prefix` runs before it in the same shell.
inline HostRun run_host(const char* exe, const std::string& options, const std::string& script = "",
                        const std::string& shell_prefix = "") {
    HostRun run;
    run.dir = scratch();
    std::filesystem::create_directories(run.dir / "prog");
    std::string command = "cd " + quoted(run.dir) + " && " + shell_prefix + "'" + exe +
                          "' --headless --no-printer --program-dir prog --cwd .";
    if (!script.empty()) {
        std::ofstream(run.dir / "script.txt") << script;
        command += " --script script.txt";
    }
    command += " " + options + " >stdout.txt 2>stderr.txt";
    const int status = std::system(command.c_str());
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace e2e
