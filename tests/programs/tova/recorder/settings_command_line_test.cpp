/*
 * Hands the program a command tail, runs parse_command_line() and compares settings.base_address
 * with the expected port base. The table covers accepted and refused tails, and two further tests
 * cover the longest tail and the meeting with TOVA.BCF. load_settings() and the parse write the
 * same field, so the parse has to come second for the command line to win.
 */
#include <gtest/gtest.h>

#include <string>

#include "recorder/settings.h"
#include "programs/tova/recorder/settings_fixture.h"

namespace tova::testing {
namespace {

struct TailCase {
    const char* tail;  // as MS-DOS hands it over, CR included
    std::uint16_t base;
};

class SettingsCommandLine : public SettingsFixture,
                            public ::testing::WithParamInterface<TailCase> {};

TEST_P(SettingsCommandLine, TakesOnlyUpperCaseHexWithLowByteD0) {
    start_with_tail(GetParam().tail);
    // A value that no tail in the table yields, so a refused tail shows as 0x34D0 left unchanged.
    settings.base_address.store(0x34D0);  // as a file left it
    parse_command_line();
    EXPECT_EQ(settings.base_address.load(), GetParam().base) << GetParam().tail;
}

// More than four digits keep the low 16 bits: 12345D0 becomes 0x45D0, and its low byte D0 is
// accepted.
INSTANTIATE_TEST_SUITE_P(
    Tails, SettingsCommandLine,
    ::testing::Values(TailCase{" 10D0\r", 0x10D0}, TailCase{" D0\r", 0x00D0},
                      TailCase{" 0D0\r", 0x00D0}, TailCase{" FFD0\r", 0xFFD0},
                      TailCase{" 12345D0\r", 0x45D0}, TailCase{" 0d0\r", 0x34D0},
                      TailCase{" 00E0\r", 0x34D0}, TailCase{"\t10D0\r", 0x10D0},
                      TailCase{"    \t  20D0\r", 0x20D0}, TailCase{" 10D0 ABC\r", 0x10D0},
                      TailCase{" 10D0\tABC\r", 0x10D0}, TailCase{" 10DX\r", 0x34D0},
                      TailCase{"\r", 0x34D0}, TailCase{"   \r", 0x34D0},
                      TailCase{" -10D0\r", 0x34D0}));

// A tail of 126 characters without a separator ends at the CR that MS-DOS puts behind it; the
// parse never reads past the PSP.
TEST_F(SettingsFixture, LongestTailStopsAtItsCr) {
    start_with_tail(" " + std::string(121, '0') + "12D0\r");
    parse_command_line();
    EXPECT_EQ(settings.base_address.load(), 0x12D0);
}

TEST_F(SettingsFixture, CommandLineWinsOverTheFile) {
    // The base address is stored low byte first, so D0 05 reads as 0x05D0 and 0x10D0 is saved as
    // D0 10.
    std::string file(73, '\0');
    file[0] = '\xD0';
    file[1] = '\x05';
    write_bytes(program_dir() / "TOVA.BCF", file);
    start_with_tail(" 10D0\r");
    load_settings();
    EXPECT_EQ(settings.base_address.load(), 0x05D0);
    parse_command_line();
    EXPECT_EQ(settings.base_address.load(), 0x10D0);
    save_settings();
    const std::string saved = read_bytes(program_dir() / "TOVA.BCF");
    EXPECT_EQ(saved.substr(0, 2), std::string("\xD0\x10", 2));
}

}  // namespace
}  // namespace tova::testing
