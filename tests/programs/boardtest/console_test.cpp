// boardtest's console layer on the machine model: text through INT 29h, keys through direct
// console input, the function keys saved, replaced and restored.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "boardtest/console.h"
#include "machine/machine.h"
#include "platform/hosted/runtime.h"
#include "platform/platform.h"

namespace {

using machine::text::PcKey;

class BoardtestConsole : public testing::Test {
  protected:
    BoardtestConsole() {
        platform::hosted::reset_runtime();
        boardtest::console_reset();
    }
    // Runs the exit hooks the way the program's exit does.
    void exit_program() {
        try {
            platform::exit_program(0);
        } catch (const machine::ProcessExit&) {
        }
    }
    const machine::text::ConsoleScreen& screen() { return machine_.text().screen(); }

    machine::Machine machine_{machine::MachineConfig{}};
    machine::CurrentMachine bind_{machine_};
};

TEST_F(BoardtestConsole, PutsSendsCrBeforeLf) {
    boardtest::con_puts("A\nB");
    EXPECT_EQ(screen().cell(0, 0).code, 'A');
    // With CR before the LF, B starts the next row.
    EXPECT_EQ(screen().cell(1, 0).code, 'B');
    EXPECT_NE(screen().cell(1, 1).code, 'B');
}

TEST_F(BoardtestConsole, LocateSendsOneBasedCursorAddress) {
    struct LocateCase {
        int column;
        int row;
        const char* bytes;
    };
    for (const LocateCase c : {LocateCase{60, 24, "\x1B[25;61H"}, LocateCase{0, 0, "\x1B[1;1H"},
                               LocateCase{14, 9, "\x1B[10;15H"}}) {
        boardtest::con_locate(c.column, c.row);
        EXPECT_STREQ(boardtest::console_state().print_buffer.data(), c.bytes);
    }
}

TEST_F(BoardtestConsole, PrintfReturnsTheBytesWrittenAndCutsAtTheBuffer) {
    EXPECT_EQ(boardtest::con_printf("I/O adrs=%04X", 0x10D0U), 13);
    EXPECT_EQ(machine_.text().row_text(0), "I/O adrs=10D0");
    const std::string longer(300, 'x');
    EXPECT_EQ(boardtest::con_printf("%s", longer.c_str()),
              static_cast<int>(boardtest::kPrintBufferSize - 1));
}

TEST_F(BoardtestConsole, CursorOffAndOn) {
    boardtest::cursor_off();
    EXPECT_FALSE(screen().cursor_shown());
    boardtest::cursor_on();
    EXPECT_TRUE(screen().cursor_shown());
}

TEST_F(BoardtestConsole, KeyWaitingKeepsTheByteUntilReadKeyTakesIt) {
    EXPECT_FALSE(boardtest::key_waiting());
    machine_.text().press_byte('q');
    EXPECT_TRUE(boardtest::key_waiting());
    EXPECT_TRUE(boardtest::key_waiting());  // still the same byte, not taken twice
    EXPECT_EQ(machine_.text().type_ahead_length(), 0U);
    EXPECT_EQ(boardtest::read_key(), 'q');
    EXPECT_FALSE(boardtest::key_waiting());
}

TEST_F(BoardtestConsole, ProgramKeysSendTwoByteCodes) {
    boardtest::fkeys_install();
    struct KeyCase {
        PcKey key;
        std::uint16_t code;
    };
    for (const KeyCase c :
         {KeyCase{PcKey::f1, 0x8001}, KeyCase{PcKey::f10, 0x800A}, KeyCase{PcKey::shift_f1, 0x800B},
          KeyCase{PcKey::shift_f10, 0x8014}, KeyCase{PcKey::roll_up, 0x8015},
          KeyCase{PcKey::up, 0x8019}, KeyCase{PcKey::shift_home_clr, 0x801F}}) {
        machine_.text().press_key(c.key);
        EXPECT_EQ(boardtest::read_key(), c.code) << machine::text::key_name(c.key);
        EXPECT_FALSE(boardtest::key_waiting());
    }
    // A plain byte after a two-byte code comes as itself.
    machine_.text().press_byte(0x1B);
    EXPECT_EQ(boardtest::read_key(), 0x1B);
}

// The keys come back as the program found them, not as the machine's defaults: here an operator's
// own string on F1 ("dir" + CR) and an own label on SHIFT+F10.
TEST_F(BoardtestConsole, FunctionKeysComeBackAfterTheExit) {
    machine::text::FunctionKeys::Block at_start = machine_.text().function_keys().block();
    const char f1[] =
        "\xFE"
        "dir  "
        "dir\r";
    std::memcpy(at_start.data(), f1, sizeof f1);
    std::memcpy(at_start.data() + 304 + 1, "mine ", 5);
    ASSERT_NE(at_start, machine_.text().function_keys().block());
    machine_.text().function_keys().write_block(at_start.data());
    boardtest::fkeys_install();
    EXPECT_EQ(machine_.text().function_keys().block(), boardtest::program_fkey_block());
    exit_program();
    EXPECT_EQ(machine_.text().function_keys().block(), at_start);
    machine_.text().press_key(PcKey::f1);
    for (const char expected : {'d', 'i', 'r', '\r'}) {
        EXPECT_EQ(boardtest::read_key(), expected);
    }
}

// Sees the keys as they are when the exit hooks registered before it have not run yet.
machine::text::FunctionKeys::Block g_keys_seen_by_hook{};
void note_keys() {
    g_keys_seen_by_hook = machine::current_machine().text().function_keys().block();
}

TEST_F(BoardtestConsole, SecondInstallSavesNothingAndRegistersNoSecondHook) {
    const machine::text::FunctionKeys::Block at_start = machine_.text().function_keys().block();
    boardtest::fkeys_install();
    platform::register_exit_hook(note_keys);
    // Keys changed behind the program's back are loaded over again by the second install.
    machine::text::FunctionKeys::Block other = at_start;
    other[6] = 'Z';
    machine_.text().function_keys().write_block(other.data());
    boardtest::fkeys_install();
    EXPECT_EQ(machine_.text().function_keys().block(), boardtest::program_fkey_block());
    exit_program();
    // Only the first hook ran, after note_keys: a second one would have restored before it.
    EXPECT_EQ(g_keys_seen_by_hook, boardtest::program_fkey_block());
    EXPECT_EQ(machine_.text().function_keys().block(), at_start);
}

}  // namespace
