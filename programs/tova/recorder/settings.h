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

inline constexpr std::uint16_t kSettingsFileSize = 73;
inline constexpr std::uint16_t kSettingsPathSize = 128;

// Every field back to its default, the path and file buffers to zero (the state at program load).
void reset_settings();

// The NUL-terminated path of "TOVA.BCF" in the program's own directory, built from the program
// path behind the environment; "TOVA.BCF" (the current directory) when there is none, or when
// the directory part with the file name would not fit the 128-byte path buffer.
const char* settings_path();

// The fields from "TOVA.BCF" (program directory, then current directory); values outside their
// domains, which only a damaged or foreign file brings, are made safe.
void load_settings();
// A valid base address on the command line replaces `base_address`.
void parse_command_line();
// "TOVA.BCF" written in the program's directory, completely or not at all; never reports.
void save_settings();

}  // namespace tova
