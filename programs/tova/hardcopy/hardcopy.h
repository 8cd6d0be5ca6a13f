// TOVA's hard copy: the graphic screen, as shown, printed on a PR-201 printer as 8-dot or 24-dot
// bit image through the printer BIOS. Every pixel of a colour other than 0 prints as a dot.
#pragma once

#include <array>
#include <cstdint>

namespace tova {

struct HardCopyState {
    // One band's dot columns in the order they are sent: 640 bytes (8-dot) or 1920 (24-dot).
    std::array<std::uint8_t, 1920> band_buffer{};
};

extern HardCopyState hard_copy;

// Back to the state at program load.
void reset_hard_copy_state();

// 50 bands of 8 dot rows: all 400 screen rows (32 705 bytes to the printer).
void hard_copy_8dot();
// 16 bands of 24 dot rows: screen rows 0 to 383 (30 949 bytes to the printer).
void hard_copy_24dot();

// Sends the bytes before the NUL, one printer BIOS call each.
void printer_send_string(const char* text);
// Sends exactly `count` bytes, zero bytes included.
void printer_send_block(const std::uint8_t* bytes, std::uint16_t count);

}  // namespace tova
