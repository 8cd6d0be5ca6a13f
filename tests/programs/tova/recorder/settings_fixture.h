// A machine whose program directory and current directory are two fresh temporary folders, bound
// as the current machine, with TOVA's settings back at their load-time state.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "machine/machine.h"
#include "recorder/settings.h"
#include "support/test_machine.h"

namespace tova::testing {

namespace fs = std::filesystem;

// A missing file gives an empty string, the same as an empty file; use fs::exists where the
// difference matters.
inline std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces any old content. The temporary stream closes at the end of the statement, so the bytes
// are written before a following load.
inline void write_bytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline void make_read_only(const fs::path& path) {
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

class SettingsFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        // The counter separates tests within a process and the process id separates parallel runs;
        // remove_all clears what an earlier process with the same id left.
        static int serial = 0;
        root_ = fs::temp_directory_path() / ("tova_settings_test_" + std::to_string(::getpid()) +
                                             "_" + std::to_string(serial++));
        fs::remove_all(root_);
        fs::create_directories(program_dir());
        fs::create_directories(cwd());
    }
    void TearDown() override {
        // The binding goes first, as it was made from the machine.
        bind_.reset();
        machine_.reset();
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    [[nodiscard]] fs::path program_dir() const { return root_ / "prog"; }
    [[nodiscard]] fs::path cwd() const { return root_ / "cwd"; }

    // Replaces the machine but keeps both folders, so a second call acts as the next run over the
    // same files. References returned earlier dangle afterwards.
    machine::Machine& start(machine::DosConfig dos = {}) {
        dos.program_dir = program_dir();
        if (dos.cwd.empty()) {
            dos.cwd = cwd();
        }
        machine::MachineConfig config = test_support::without_board();
        config.dos = std::move(dos);
        bind_.reset();
        machine_ = std::make_unique<machine::Machine>(config);
        bind_ = std::make_unique<machine::CurrentMachine>(*machine_);
        // The settings are global and outlive the machine; without this, values from the previous
        // run could pass for loaded ones.
        reset_settings();
        return *machine_;
    }
    machine::Machine& start_with_tail(const std::string& tail) {
        machine::DosConfig dos;
        dos.command_tail = tail;
        return start(dos);
    }

    fs::path root_;
    std::unique_ptr<machine::Machine> machine_;
    std::unique_ptr<machine::CurrentMachine> bind_;
};

}  // namespace tova::testing
