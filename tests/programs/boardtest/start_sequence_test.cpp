// boardtest from its entry to its exit codes: the command tail, the board check's two outcomes and
// what the exit hooks leave behind.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "boardtest/boardtest.h"
#include "machine/machine.h"
#include "platform/hosted/runtime.h"

namespace {

// "基板がつながっていません" CR LF in Shift-JIS
constexpr char kBoardMissing[] =
    "\x8A\xEE\x94\xC2\x82\xAA\x82\xC2\x82\xC8\x82\xAA\x82\xC1\x82\xC4\x82\xA2\x82\xDC\x82\xB9\x82"
    "\xF1"
    "\r\n";

struct StartCase {
    const char* tail;
    std::optional<std::uint16_t> board_at;  // nullopt: no board
    int exit_code;
    const char* address_text;  // bottom row at column 60, nullptr when not drawn
};

// The VRAM's single-byte characters of a row from `column` on, as the program wrote them.
std::string vram_text(const machine::Machine& machine, int row, int column, int length) {
    std::string text;
    for (int c = column; c < column + length; ++c) {
        text += static_cast<char>(machine.text().screen().cell(row, c).code & 0xFF);
    }
    return text;
}

class StartSequence : public testing::TestWithParam<StartCase> {};

TEST_P(StartSequence, RunsToItsExitCodeAndPutsTheMachineBack) {
    const StartCase& c = GetParam();
    machine::MachineConfig config;
    config.dos.command_tail = c.tail;
    config.dos.program_name = "BOARDTEST.EXE";
    if (c.board_at) {
        config.board->base_address = *c.board_at;
    } else {
        config.board.reset();
    }
    machine::Machine machine{config};
    machine::CurrentMachine bind{machine};
    platform::hosted::reset_runtime();
    boardtest::boardtest_load();
    const machine::text::FunctionKeys::Block keys_at_start = machine.text().function_keys().block();
    machine.text().press_byte(0x1B);  // ESC, read at the end of the first pass

    std::optional<int> exit_code;
    try {
        boardtest::boardtest_main();
    } catch (const machine::ProcessExit& exit) {
        exit_code = exit.code;
    }
    ASSERT_EQ(exit_code, c.exit_code) << c.tail;
    EXPECT_EQ(machine.text().function_keys().block(), keys_at_start) << c.tail;
    EXPECT_TRUE(machine.text().screen().cursor_shown()) << c.tail;
    EXPECT_TRUE(machine.text().screen().function_key_row_shown()) << c.tail;
    EXPECT_EQ(machine.text().screen().cursor_row(), 0) << c.tail;
    EXPECT_EQ(machine.text().screen().cursor_column(), 0) << c.tail;
    EXPECT_FALSE(machine.graphics().display_enabled()) << c.tail;
    if (c.address_text == nullptr) {
        EXPECT_EQ(machine.dos().stdout_bytes(), kBoardMissing) << c.tail;
        EXPECT_EQ(machine.text().row_text(0), "基板がつながっていません") << c.tail;
        // Nothing of the layout was drawn.
        for (int row = 1; row < 24; ++row) {
            EXPECT_EQ(machine.text().row_text(row), "") << c.tail << " row " << row;
        }
        return;
    }
    EXPECT_EQ(machine.dos().stdout_bytes(), "") << c.tail;
    EXPECT_EQ(machine.text().row_text(0), "8bit A/D(8ch),D/A(4ch) 基板テストプログラム") << c.tail;
    EXPECT_EQ(vram_text(machine, 24, 60, 13), c.address_text) << c.tail;
}

INSTANTIATE_TEST_SUITE_P(
    Table, StartSequence,
    testing::Values(StartCase{"\r", 0x00D0, 0, "I/O adrs=00D0"},
                    StartCase{" d0\r", 0x00D0, 0, "I/O adrs=00D0"},
                    StartCase{" 10D0\r", 0x10D0, 0, "I/O adrs=10D0"},
                    StartCase{" 0x10d0\r", 0x10D0, 0, "I/O adrs=10D0"},
                    StartCase{" zz\r", 0x00D0, 0, "I/O adrs=00D0"},
                    // A board at another address than the one given is not found.
                    StartCase{"\r", 0x10D0, 1, nullptr}, StartCase{" 10D0\r", 0x00D0, 1, nullptr},
                    StartCase{"\r", std::nullopt, 1, nullptr}));

}  // namespace
