// A program directory and a separate current directory under a fresh temporary folder, and the
// machine whose DOS maps them.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "machine/machine.h"
#include "support/test_machine.h"

namespace machine {

namespace fs = std::filesystem;

// Gives the raw bytes. A file that cannot be opened reads as an empty string, just like an empty
// one.
inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces what the file held. The stream is a temporary, so it is closed, and the bytes are on
// the host, before the next statement.
inline void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

class DosTest : public ::testing::Test {
  protected:
    void SetUp() override {
        static int serial = 0;
        // The process id keeps parallel runs apart, the counter the tests of one process.
        root_ = fs::temp_directory_path() /
                ("pc98_dos_test_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
        fs::remove_all(root_);
        fs::create_directories(program_dir());
        fs::create_directories(cwd());
    }
    void TearDown() override {
        // The machine goes before the directory it maps.
        machine_.reset();
        std::error_code ec;
        fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root_, ec);
    }
    fs::path program_dir() const { return root_ / "prog"; }
    fs::path cwd() const { return root_ / "cwd"; }

    // The program directory is always the fixture's; a cwd set by the caller is kept. A second
    // start destroys the earlier machine, so references into it end there.
    Machine& start(DosConfig dos = {}) {
        dos.program_dir = program_dir();
        if (dos.cwd.empty()) {
            dos.cwd = cwd();
        }
        MachineConfig config = test_support::without_board();
        config.dos = dos;
        machine_ = std::make_unique<Machine>(config);
        return *machine_;
    }

    fs::path root_;
    std::unique_ptr<Machine> machine_;
};

}  // namespace machine
