// Driver state, start-up, colour selection, the byte-mask write and the clear.
#include <array>

#include "gfx/gfx.h"
#include "gfx/gfx_internal.h"
#include "platform/platform.h"

namespace tova {

using namespace gfx_detail;

// Keeps the driver's shared state and turns a colour and a mode into a way of writing pixels,
// which the line, point and text routines then use. gfx_start looks for the GRCG and must run
// before the first colour selection, because select_colour takes its path from that flag.
// select_colour binds write_mask, and vram_address supplies the offset and mask to pass to it. The
// clear goes round this binding and writes whole words, but must leave the GRCG tiles as the
// cached colour expects them.
GfxState gfx_state;

namespace {

constexpr std::uint16_t kModePort = 0x6A;
constexpr std::uint8_t k16ColourMode = 0x01;
constexpr std::uint8_t kCrtGraphicsOn = 0x40;
constexpr std::uint8_t kCrtSetDisplayMode = 0x42;
constexpr std::uint8_t k640x400ColourAllLines = 0xC0;

constexpr std::uint16_t kBiosSegment = 0x0000;
constexpr std::uint16_t kGrcgFlagByte = 0x054C;
constexpr std::uint8_t kGrcgPresentBit = 0x02;

constexpr std::uint8_t kDrawTile = 0xFF;
constexpr std::uint8_t kEraseTile = 0x00;

// y * 80 for every line from the top of the screen to the end of the plane (409 lines).
constexpr std::size_t kRowCount = 409;
// Evaluated at compile time. The last entry is 408 * 80 = 32640, so the values fit in 16 bits and
// lie inside the plane.
constexpr std::array<std::uint16_t, kRowCount> make_row_table() {
    std::array<std::uint16_t, kRowCount> rows{};
    for (std::size_t y = 0; y < kRowCount; ++y) {
        rows[y] = static_cast<std::uint16_t>(y * kBytesPerLine);
    }
    return rows;
}
constexpr std::array<std::uint16_t, kRowCount> kRowOffset = make_row_table();
constexpr std::array<std::uint8_t, 8> kPixelMask{0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};

// --- the three mask writers, one of which the colour selection binds ---

void write_mask_grcg(std::uint16_t offset, std::uint8_t mask) {
    // With the GRCG on, bits set in the mask take the tile in the planes left enabled, and the
    // other pixels keep their value. No read is needed here.
    platform::poke_byte(platform::kPlane0Segment, offset, mask);
}

// Planes outside the colour are not touched, so colours mix: drawing 1 over a pixel of colour 2
// gives 3.
void write_mask_or(std::uint16_t offset, std::uint8_t mask) {
    for (std::uint8_t i = 0; i < gfx_state.write_plane_count; ++i) {
        const std::uint16_t segment = gfx_state.write_planes[i];
        platform::poke_byte(segment, offset,
                            static_cast<std::uint8_t>(platform::peek_byte(segment, offset) | mask));
    }
}

// Clears the pixel in the selected planes alone: erasing colour 1 from a pixel of colour 3 leaves
// 2.
void write_mask_and_not(std::uint16_t offset, std::uint8_t mask) {
    for (std::uint8_t i = 0; i < gfx_state.write_plane_count; ++i) {
        const std::uint16_t segment = gfx_state.write_planes[i];
        platform::poke_byte(
            segment, offset,
            static_cast<std::uint8_t>(platform::peek_byte(segment, offset) & ~mask));
    }
}

}  // namespace

namespace gfx_detail {

// The mode write also resets the GRCG's tile counter, so the four tile writes that follow reach
// planes 0 to 3 in order. It must therefore come first.
void load_grcg(std::uint8_t mode, std::uint8_t tile) {
    platform::port_out(kGrcgModePort, mode);
    for (int i = 0; i < 4; ++i) {
        platform::io_delay();
        platform::port_out(kGrcgTilePort, tile);
    }
}

void clear_words(std::uint16_t first, std::uint16_t words, ClearOrder order) {
    if (gfx_state.grcg_present) {
        load_grcg(kGrcgAllPlanes, 0x00);
        std::uint16_t offset = first;
        for (std::uint16_t i = 0; i < words; ++i) {
            // Ones choose the pixels that take the tile, and the tile is 0, so storing 0xFFFF
            // clears 16 pixels in all four planes.
            platform::poke_word(platform::kPlane0Segment, offset, 0xFFFF);
            offset = static_cast<std::uint16_t>((offset + 2) & kPlaneMask);
        }
        // The clear overwrote the tiles, while select_colour skips loading when its cached colour
        // matches. Without putting grcg_tile back, the next draw in that colour would write zeros.
        // The mode needs no such repair, as grcg_begin sends it again.
        platform::port_out(kGrcgModePort, kGrcgOff);
        for (int i = 0; i < 4; ++i) {
            platform::io_delay();
            platform::port_out(kGrcgTilePort, gfx_state.grcg_tile);
        }
        return;
    }
    if (order == ClearOrder::plane_by_plane) {
        for (const std::uint16_t segment : kPlaneSegments) {
            std::uint16_t offset = first;
            for (std::uint16_t i = 0; i < words; ++i) {
                platform::poke_word(segment, offset, 0);
                offset = static_cast<std::uint16_t>((offset + 2) & kPlaneMask);
            }
        }
        return;
    }
    std::uint16_t offset = first;
    for (std::uint16_t i = 0; i < words; ++i) {
        for (const std::uint16_t segment : kPlaneSegments) {
            platform::poke_word(segment, offset, 0);
        }
        offset = static_cast<std::uint16_t>((offset + 2) & kPlaneMask);
    }
}

}  // namespace gfx_detail

void reset_gfx_state() {
    gfx_state = GfxState{};
}

// Zero in both caches makes the first nonzero colour miss, which binds the writer and loads the
// tiles.
void gfx_start() {
    gfx_state.display_origin = 0;
    gfx_state.draw_colour = 0;
    gfx_state.erase_colour = 0;
    gfx_state.line_pattern = 0xFF;
    gfx_state.grcg_present =
        (platform::peek_byte(kBiosSegment, kGrcgFlagByte) & kGrcgPresentBit) != 0;
    platform::port_out(kModePort, k16ColourMode);
    platform::crt_bios(kCrtSetDisplayMode, k640x400ColourAllLines);
    platform::crt_bios(kCrtGraphicsOn, 0);
}

void gfx_set_line_pattern(std::uint8_t pattern) {
    gfx_state.line_pattern = pattern;
}

void gfx_clear() {
    // All 16384 words of every plane, the 768 hidden bytes included; the origin stays.
    clear_words(0, 0x4000, ClearOrder::plane_by_plane);
}

void select_colour(DrawMode mode, std::uint8_t colour) {
    const bool draw = mode == DrawMode::draw;
    std::uint8_t& cached = draw ? gfx_state.draw_colour : gfx_state.erase_colour;
    if (cached == colour) {
        return;
    }
    // Both modes share the tiles, the plane list and the writer, so at most one cache may be
    // nonzero. If draw 7 were kept across an erase in 15, the next draw in 7 would hit the cache
    // and go on erasing.
    cached = colour;
    (draw ? gfx_state.erase_colour : gfx_state.draw_colour) = 0;

    // For colour 5, 5 ^ 0x0F is 0x0A, so the mode is 0xCA and planes 1 and 3 are blocked.
    if (gfx_state.grcg_present) {
        // Planes of the colour's 0-bits are kept from writing.
        gfx_state.grcg_mode = static_cast<std::uint8_t>(kGrcgAllPlanes | ((colour ^ 0x0F) & 0x0F));
        gfx_state.grcg_tile = draw ? kDrawTile : kEraseTile;
        load_grcg(gfx_state.grcg_mode, gfx_state.grcg_tile);
        // Every caller writes the mode register next, with nothing in between.
        platform::io_delay();
        gfx_state.write_mask = &write_mask_grcg;
        return;
    }
    gfx_state.write_plane_count = 0;
    // Colour 5 lists planes 0 and 2 and leaves a count of 2.
    for (std::size_t k = 0; k < kPlaneSegments.size(); ++k) {
        if ((colour & (1U << k)) != 0) {
            gfx_state.write_planes[gfx_state.write_plane_count++] = kPlaneSegments[k];
        }
    }
    gfx_state.plane_op = draw ? PlaneOp::bit_or : PlaneOp::bit_and_not;
    gfx_state.write_mask = draw ? &write_mask_or : &write_mask_and_not;
}

// With an origin of 80, pixel (10, 2) gives 160 + 1 + 80 = 241 and mask 0x20. The wrap matters
// once scrolling has moved the picture across the end of the plane.
VramAddress vram_address(std::uint16_t x, std::uint16_t y) {
    return VramAddress{static_cast<std::uint16_t>(
                           (kRowOffset[y] + (x >> 3) + gfx_state.display_origin) & kPlaneMask),
                       kPixelMask[x & 7]};
}

}  // namespace tova
