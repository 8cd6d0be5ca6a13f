// RecorderSettings: what the operator sets in TOVA, kept between runs in "TOVA.BCF" (73 bytes).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace tova {

struct RecorderSettings {
    // Read by the sampling interrupt too, hence atomic.
    std::atomic<std::uint16_t> base_address{0x00D0};
    std::array<std::uint16_t, 8> sweep_zero{46, 92, 138, 184, 230, 276, 322, 368};
    std::array<std::uint16_t, 8> channel_colour{15, 14, 13, 12, 11, 10, 9, 5};
    std::array<std::uint16_t, 8> channel_range{3, 3, 3, 3, 3, 3, 3, 3};
    // Read by the sampling interrupt; changed by single stores or one fetch_xor.
    std::atomic<std::uint8_t> enable_mask{0xFF};
    std::uint8_t zero_marks = 0;
    std::uint16_t speed_index = 8;
    std::uint16_t cursor_colour = 15;
    std::array<std::uint16_t, 8> scroll_zero{0, 80, 160, 240, 320, 400, 480, 560};
    std::uint8_t display_mode = 0;  // 0 sweep, 1 scroll
};

extern RecorderSettings settings;

// Every field back to its default (the state at program load).
void reset_settings();

void load_settings();
void parse_command_line();
void save_settings();

}  // namespace tova
