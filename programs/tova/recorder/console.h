// TOVA's text console over MS-DOS direct console I/O: bytes, numbers, escape sequences, the
// keyboard poll and read, and the status line (text row 23) above the message line (row 24).
#pragma once

#include <cstdint>

namespace tova {

inline constexpr std::uint8_t kStatusRow = 23;
inline constexpr std::uint8_t kMessageRow = 24;

struct ConsoleState {
    // The key byte that poll_key took and get_key has not handed out yet; 0 means none, so a key
    // byte 0 cannot be held and is lost.
    std::uint8_t pending_key = 0;
};

extern ConsoleState console;

void put_char(std::uint8_t byte);
void new_line();
void put_spaces(std::uint16_t count);
void put_hex_digit(std::uint16_t value);
void put_hex_word(std::uint16_t value);
// Returns the number of digits written (1 to 5).
std::uint16_t put_decimal(std::uint16_t value);
void put_text(const char* text);
void locate(std::uint8_t row, std::uint8_t column);
void erase_to_eol();
void clear_text_screen();
// Never waits: true when a key byte was there (it becomes the pending key).
bool poll_key();
// Waits for a key when none is pending.
std::uint8_t get_key();
void flush_keys();
std::uint8_t to_upper(std::uint8_t byte);
// Redraws columns 0..68 of the status line; leaves the cursor at row 24, column 0.
void show_status_line();

// Back to the state at program load (no pending key).
void reset_console_state();

}  // namespace tova
