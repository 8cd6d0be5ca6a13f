// The base address read from the command tail the way "%X" reads it.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "boardtest/command_line.h"

namespace {

struct HexCase {
    const char* text;
    bool found;
    std::uint16_t value;
};

class ScanHex : public testing::TestWithParam<HexCase> {};

TEST_P(ScanHex, ReadsLikePercentX) {
    const HexCase& c = GetParam();
    const std::string tail = c.text;
    const boardtest::HexReading reading =
        boardtest::scan_hex(reinterpret_cast<const std::uint8_t*>(tail.data()), tail.size());
    EXPECT_EQ(reading.found, c.found) << "tail [" << c.text << "]";
    if (c.found) {
        EXPECT_EQ(reading.value, c.value) << "tail [" << c.text << "]";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScanHex,
    testing::Values(HexCase{" d0\r", true, 0x00D0}, HexCase{" 10D0\r", true, 0x10D0},
                    HexCase{" 10d0\r", true, 0x10D0}, HexCase{" 0x10d0\r", true, 0x10D0},
                    HexCase{" 0X3F\r", true, 0x003F},
                    // "0x" not followed by a digit: the 0 alone is the number.
                    HexCase{" 0x\r", true, 0x0000}, HexCase{" 0xg\r", true, 0x0000},
                    HexCase{" \t 5\r", true, 0x0005}, HexCase{" +1f\r", true, 0x001F},
                    HexCase{" -10\r", true, 0xFFF0}, HexCase{" 10D0Z\r", true, 0x10D0},
                    HexCase{" 10D0 20\r", true, 0x10D0},
                    // Only the low 16 bits of a longer number are kept.
                    HexCase{" 12345\r", true, 0x2345},
                    // No number: the caller keeps its default.
                    HexCase{"\r", false, 0}, HexCase{"", false, 0}, HexCase{" g0\r", false, 0},
                    HexCase{" x10\r", false, 0}, HexCase{" -\r", false, 0},
                    // The word ends at the CR even when bytes follow it.
                    HexCase{" \r12\r", false, 0}, HexCase{" 1\r2\r", true, 0x0001}));

TEST(ScanHex, StopsAtTheGivenLength) {
    const char text[] = " 10D0";
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text);
    EXPECT_EQ(boardtest::scan_hex(bytes, 3).value, 0x10);
    EXPECT_FALSE(boardtest::scan_hex(bytes, 1).found);
}

}  // namespace
