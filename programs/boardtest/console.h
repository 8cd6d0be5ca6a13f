// boardtest's console layer: text and escape sequences straight to the screen through INT 29h,
// keys through MS-DOS direct console input, the program's own function keys for the time of the
// run, and the clean-up hooks that put the former keys, the text mode and the cursor back.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace boardtest {

using FunctionKeyBlock = std::array<std::uint8_t, platform::kFunctionKeyBlockSize>;

// Longest formatted text is "I/O adrs=%04X" (13 bytes); the buffer leaves room for escape
// sequences with large numbers. Longer results are cut at the buffer's end, never written past it.
inline constexpr std::size_t kPrintBufferSize = 128;

struct ConsoleState {
    // A byte taken from MS-DOS and not yet consumed; 0 means none.
    std::uint8_t key_lookahead = 0;
    // 1 once the function-key settings found at start have been saved.
    std::uint16_t fkeys_saved = 0;
    FunctionKeyBlock saved_fkey_block{};
    std::array<char, kPrintBufferSize> print_buffer{};
};

// The console state at program load.
void console_reset();
[[nodiscard]] const ConsoleState& console_state();

void con_putc(std::uint8_t byte);
// Every byte of the NUL-terminated text; an LF goes out as CR LF.
void con_puts(const char* text);
// Formats into the print buffer and writes it with con_puts; returns the number of bytes written.
int con_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Column and row counted from 0.
void con_locate(int column, int row);
void cursor_off();
void cursor_on();

// True when a key byte is waiting (never waits).
bool key_waiting();
// Waits for a key: a byte 0x01 ... 0xFF, or 0x8000 | k for the two-byte code 0x80, k.
std::uint16_t read_key();

// The program's function-key settings: every function and editing key sends 0x80, k.
[[nodiscard]] const FunctionKeyBlock& program_fkey_block();
// Saves the keys found at start (once, registering fkeys_restore as an exit hook) and loads the
// program's keys.
void fkeys_install();
// Exit hook: the keys found at start come back.
void fkeys_restore();
// Exit hook: the text mode of the start with 24 text rows, the cursor home and shown.
void screen_restore();

}  // namespace boardtest
