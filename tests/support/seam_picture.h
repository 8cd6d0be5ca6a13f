// Pictures made through the seam for the composer's and the window's tests: text through DOS,
// GRCG and plain stores into the planes, the GDC's display start.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace test_support {

inline void console(const char* text) {
    for (; *text != '\0'; ++text) {
        platform::dos_fast_console_out(static_cast<std::uint8_t>(*text));
    }
}

inline void grcg_store(std::uint16_t offset, std::uint8_t mask) {
    platform::port_out(0x7C, 0xC0);  // read-modify-write, all planes
    for (const int tile : {0xFF, 0x00, 0xFF, 0x00}) {
        platform::port_out(0x7E, static_cast<std::uint8_t>(tile));
    }
    platform::poke_byte(0xA800, offset, mask);
    platform::port_out(0x7C, 0x00);
}

inline void set_display_start_word(std::uint16_t word) {
    platform::port_out(0xA2, 0x70);
    platform::port_out(0xA0, static_cast<std::uint8_t>(word));
    platform::port_out(0xA0, static_cast<std::uint8_t>(word >> 8));
}

// The graphic display on, in 16 colours, showing a picture in every plane that differs on every
// line, so that a wrong move shows.
inline void show_busy_planes() {
    platform::port_out(0x6A, 0x01);
    platform::crt_bios(0x42, 0xC0);
    platform::crt_bios(0x40, 0);
    for (const int segment : {0xA800, 0xB000, 0xB800, 0xE000}) {
        for (std::uint32_t offset = 0; offset < 0x8000; ++offset) {
            const auto value = static_cast<std::uint8_t>(
                (offset * 2654435761U + static_cast<std::uint32_t>(segment)) >> 13);
            platform::poke_byte(static_cast<std::uint16_t>(segment),
                                static_cast<std::uint16_t>(offset), value);
        }
    }
}

// The graphic display on, in 16 colours, black but for a diagonal over the first 300 lines of the
// planes: text below it stands over a plain picture while the picture moves.
inline void show_plain_planes_with_diagonal() {
    platform::port_out(0x6A, 0x01);
    platform::crt_bios(0x42, 0xC0);
    platform::crt_bios(0x40, 0);
    for (int line = 0; line < 300; ++line) {
        grcg_store(static_cast<std::uint16_t>(line * 80 + line / 8), 0x80);
    }
}

}  // namespace test_support
