/*
 * Writes frames as PNG files and reads them back, first for equal pixels and then for the message
 * each kind of failure gives. The files go to the system's temporary directory under names with
 * the process id, and each test removes its own at the end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "host/outputs/png.h"

namespace {

std::string temp_path(const char* name) {
    return (std::filesystem::temp_directory_path() /
            (std::string("h3_png_") + std::to_string(::getpid()) + "_" + name))
        .string();
}

TEST(Png, WriteThenReadGivesTheSamePixels) {
    auto frame = std::make_unique<machine::Frame>();
    for (int y = 0; y < machine::Frame::kHeight; ++y) {
        for (int x = 0; x < machine::Frame::kWidth; ++x) {
            // The three colour bytes differ, so swapped channels would show: x = 1, y = 0 gives
            // 0x070E15. The mask keeps the top byte zero, since the comparison below takes whole
            // 32-bit values.
            frame->at(x, y) = static_cast<std::uint32_t>((x * 7 + y * 13) * 0x010203) & 0xFFFFFF;
        }
    }
    frame->at(0, 0) = 0xFFFFFF;
    frame->at(639, 399) = 0x123456;
    const std::string path = temp_path("round.png");
    std::string error;
    ASSERT_TRUE(host::write_png(path, *frame, &error)) << error;
    const std::optional<machine::Frame> read = host::read_png(path, &error);
    ASSERT_TRUE(read.has_value()) << error;
    EXPECT_TRUE(std::ranges::equal(read->pixels(), frame->pixels()));
    std::filesystem::remove(path);
}

TEST(Png, ReportsWhatCannotBeReadOrWritten) {
    std::string error;
    auto frame = std::make_unique<machine::Frame>();
    EXPECT_FALSE(host::write_png("/nonexistent/dir/x.png", *frame, &error));
    EXPECT_NE(error.find("cannot create"), std::string::npos);

    EXPECT_FALSE(host::read_png("/nonexistent/x.png", &error).has_value());
    EXPECT_NE(error.find("cannot open"), std::string::npos);

    // Each failure has a message of its own, so a wrong signature can be told from a missing or a
    // damaged file.
    const std::string text = temp_path("not.png");
    std::ofstream(text) << "hello, not a picture";
    EXPECT_FALSE(host::read_png(text, &error).has_value());
    EXPECT_NE(error.find("not a PNG"), std::string::npos);
    std::filesystem::remove(text);

    // A PNG cut short after its header.
    const std::string whole = temp_path("whole.png");
    ASSERT_TRUE(host::write_png(whole, *frame, &error));
    const auto size = std::filesystem::file_size(whole);
    // Half the file still begins with a valid signature, so reading gets past "not a PNG" and
    // fails in the data.
    std::filesystem::resize_file(whole, size / 2);
    EXPECT_FALSE(host::read_png(whole, &error).has_value());
    EXPECT_NE(error.find("cannot read"), std::string::npos);
    std::filesystem::remove(whole);
}

}  // namespace
