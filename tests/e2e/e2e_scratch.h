// Scratch directories of the end-to-end tests: one fresh directory per run, below gtest's temporary
// directory (TEST_TMPDIR, else /tmp) and a directory of this test process, so that runs from any
// working directory, and two builds testing at once, never meet and never write into the tree.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace e2e {

inline std::filesystem::path fresh_scratch_dir(std::string name) {
    for (char& c : name) {
        if (c == '/') {
            c = '_';
        }
    }
    const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) /
                                      ("tova98-e2e-" + std::to_string(::getpid())) / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace e2e
