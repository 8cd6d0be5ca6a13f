// TOVA's text console over MS-DOS direct console I/O: bytes, numbers, escape sequences, the
// keyboard poll and read, and the status line (text row 23) above the message line (row 24).
#pragma once

#include <cstdint>

namespace tova {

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
bool poll_key();
std::uint8_t get_key();
void flush_keys();
std::uint8_t to_upper(std::uint8_t byte);
void show_status_line();

// Back to the state at program load (no pending key).
void reset_console_state();

}  // namespace tova
