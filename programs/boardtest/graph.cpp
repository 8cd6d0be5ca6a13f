// The graphics library of boardtest, written over the seam: the 16-colour mode port, the CRT BIOS,
// the four plane windows and the console.
//
// Drawing goes plane by plane with the GRCG switched off, so the library works the same whether a
// GRCG is fitted or not: a byte of a plane whose colour bit is 1 gets the rectangle's bits set, one
// whose bit is 0 gets them cleared, and the colour replaces what was there.
#include "boardtest/graph.h"

#include <array>
#include <utility>

#include "platform/platform.h"

namespace platform::graph {

namespace {

constexpr std::uint16_t kModePort = 0x6A;        // 0x01: 16-colour (analog) mode
constexpr std::uint16_t kGrcgModePort = 0x7C;    // 0x00: GRCG off
constexpr std::uint16_t kAccessPagePort = 0xA6;  // graphic page the CPU draws on
constexpr std::uint8_t kCrtDisplayMode = 0x42;
constexpr std::uint8_t kCrtGraphicsOn = 0x40;
constexpr std::uint8_t kCrt400LinesColourBank0 = 0xC0;
constexpr std::uint8_t kCrtGraphicsOff = 0x41;

constexpr std::int16_t kWidth = 640;
constexpr std::int16_t kHeight = 400;
constexpr std::int16_t kTextRows = 25;
constexpr std::uint16_t kBytesPerLine = 80;
constexpr std::uint16_t kPlaneBytes = kBytesPerLine * 400;

constexpr std::array<std::uint16_t, 4> kPlaneSegments = {kPlane0Segment, kPlane1Segment,
                                                         kPlane2Segment, kPlane3Segment};

struct GraphState {
    std::int16_t colour = 15;
    std::int16_t page = 0;
};
GraphState g_graph;

void console_text(const char* text) {
    for (const char* p = text; *p != '\0'; ++p) {
        dos_fast_console_out(static_cast<std::uint8_t>(*p));
    }
}

constexpr const char* kHideFunctionKeyLine = "\x1B[>1h";
constexpr const char* kShowFunctionKeyLine = "\x1B[>1l";

// ESC "*": the console clears the text screen and homes the cursor.
void clear_text_screen() {
    console_text("\x1B*");
}

std::int16_t clamp(std::int16_t value, std::int16_t low, std::int16_t high) {
    return value < low ? low : (value > high ? high : value);
}

// One byte of a plane: the bits of `mask` set or cleared, the others kept.
void merge_byte(std::uint16_t segment, std::uint16_t offset, std::uint8_t mask, bool set) {
    if (mask == 0xFF) {
        poke_byte(segment, offset, set ? std::uint8_t{0xFF} : std::uint8_t{0x00});
        return;
    }
    const std::uint8_t old = peek_byte(segment, offset);
    poke_byte(segment, offset,
              set ? static_cast<std::uint8_t>(old | mask)
                  : static_cast<std::uint8_t>(old & static_cast<std::uint8_t>(~mask)));
}

}  // namespace

std::int16_t set_video_mode(std::int16_t mode) {
    if (mode == kDefaultMode) {
        return set_video_mode_rows(kDefaultMode, kTextRows - 1);
    }
    if (mode != kMode640x400x16) {
        return 0;
    }
    port_out(kModePort, 0x01);
    port_out(kGrcgModePort, 0x00);
    crt_bios(kCrtDisplayMode, kCrt400LinesColourBank0);
    crt_bios(kCrtGraphicsOn, 0);
    // All 25 text rows over the graphics: the function-key line gives up the last one.
    console_text(kHideFunctionKeyLine);
    g_graph = GraphState{};
    return kTextRows;
}

// The text screen of the PC-98 has 25 rows; with MS-DOS's function-key line shown the last one
// belongs to the labels and 24 remain for text. So the row count picks the function-key line:
// 24 rows shows it (the way MS-DOS starts), 25 hides it, and any other count is not supported.
// The return to the text mode turns the graphic screen off and leaves the text screen as it is:
// a message a program wrote on its way out (boardtest's missing-board message) stays readable.
std::int16_t set_video_mode_rows(std::int16_t mode, std::int16_t rows) {
    if (rows != kTextRows && rows != kTextRows - 1) {
        return 0;
    }
    if (mode != kDefaultMode) {
        if (set_video_mode(mode) == 0) {
            return 0;
        }
    } else {
        crt_bios(kCrtGraphicsOff, 0);
    }
    console_text(rows == kTextRows ? kHideFunctionKeyLine : kShowFunctionKeyLine);
    return rows;
}

std::int16_t set_active_page(std::int16_t page) {
    if (page != 0 && page != 1) {
        return -1;
    }
    const std::int16_t previous = g_graph.page;
    port_out(kAccessPagePort, static_cast<std::uint8_t>(page));
    g_graph.page = page;
    return previous;
}

void clear_screen() {
    clear_text_screen();
    for (const std::uint16_t segment : kPlaneSegments) {
        for (std::uint16_t offset = 0; offset < kPlaneBytes; offset += 2) {
            poke_word(segment, offset, 0);
        }
    }
}

std::int16_t set_colour(std::int16_t colour) {
    const std::int16_t previous = g_graph.colour;
    g_graph.colour = static_cast<std::int16_t>(colour & 0x0F);
    return previous;
}

void fill_rectangle(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
    if (x1 > x2) {
        std::swap(x1, x2);
    }
    if (y1 > y2) {
        std::swap(y1, y2);
    }
    if (x2 < 0 || y2 < 0 || x1 >= kWidth || y1 >= kHeight) {
        return;
    }
    x1 = clamp(x1, 0, kWidth - 1);
    x2 = clamp(x2, 0, kWidth - 1);
    y1 = clamp(y1, 0, kHeight - 1);
    y2 = clamp(y2, 0, kHeight - 1);

    const auto first_byte = static_cast<std::uint16_t>(x1 / 8);
    const auto last_byte = static_cast<std::uint16_t>(x2 / 8);
    // Bit 7 is the leftmost pixel of a byte.
    const auto first_mask = static_cast<std::uint8_t>(0xFFU >> (x1 % 8));
    const auto last_mask = static_cast<std::uint8_t>(0xFFU << (7 - x2 % 8));

    for (std::size_t plane = 0; plane < kPlaneSegments.size(); ++plane) {
        const std::uint16_t segment = kPlaneSegments[plane];
        const bool set = ((g_graph.colour >> plane) & 1) != 0;
        for (auto y = static_cast<std::uint16_t>(y1); y <= static_cast<std::uint16_t>(y2); ++y) {
            const auto line = static_cast<std::uint16_t>(y * kBytesPerLine);
            if (first_byte == last_byte) {
                merge_byte(segment, static_cast<std::uint16_t>(line + first_byte),
                           static_cast<std::uint8_t>(first_mask & last_mask), set);
                continue;
            }
            merge_byte(segment, static_cast<std::uint16_t>(line + first_byte), first_mask, set);
            for (auto column = static_cast<std::uint16_t>(first_byte + 1); column < last_byte;
                 ++column) {
                merge_byte(segment, static_cast<std::uint16_t>(line + column), 0xFF, set);
            }
            merge_byte(segment, static_cast<std::uint16_t>(line + last_byte), last_mask, set);
        }
    }
}

}  // namespace platform::graph
