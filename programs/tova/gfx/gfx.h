// TOVA's graphics driver: the four graphic planes, colour selection in draw and erase mode (through
// the GRCG or plane by plane), lines and points, the hardware scroll and 8 x 8 text.
#pragma once

#include <array>
#include <cstdint>

namespace tova {

// Argument records, owned by the caller and only read during a call. Colours and codes are taken
// from the low 8 bits of their fields.
struct LineRecord {
    std::uint16_t x1 = 0;
    std::uint16_t y1 = 0;
    std::uint16_t x2 = 0;
    std::uint16_t y2 = 0;
    std::uint16_t colour = 0;
};

// Laid out as the last three fields of a LineRecord, so the end point of a line can be drawn on
// its own.
struct PointRecord {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::uint16_t colour = 0;
};

struct CharRecord {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::uint16_t code = 0;
    std::uint16_t colour = 0;
};

enum class PlaneOp : std::uint8_t { bit_or, bit_and_not };

// Applies a pixel mask at one plane offset in the selected colour and mode.
using MaskWriter = void (*)(std::uint16_t offset, std::uint8_t mask);

struct GfxState {
    // Byte offset within each plane of the first byte of the top visible line.
    std::uint16_t display_origin = 0;
    std::uint8_t line_pattern = 0;
    std::uint8_t draw_colour = 0;
    std::uint8_t erase_colour = 0;
    bool grcg_present = false;
    std::uint8_t grcg_mode = 0;
    std::uint8_t grcg_tile = 0;
    // Direct path: the segments of the planes to write, in plane order, and how many there are.
    std::array<std::uint16_t, 4> write_planes{};
    std::uint8_t write_plane_count = 0;
    PlaneOp plane_op = PlaneOp::bit_or;
    // Bound by the colour selection: the GRCG store, or the direct path's OR or AND NOT, so that a
    // pixel write tests neither the path nor the mode.
    MaskWriter write_mask = nullptr;
};

// The driver's one instance; the hard copy reads `display_origin`.
extern GfxState gfx_state;

// Back to the state at program load (all zero).
void reset_gfx_state();

void gfx_start();
void gfx_set_line_pattern(std::uint8_t pattern);
void gfx_clear();
void gfx_draw_line(const LineRecord& line);
void gfx_erase_line(const LineRecord& line);
void gfx_draw_point(const PointRecord& point);
void gfx_erase_point(const PointRecord& point);
void gfx_scroll(std::uint16_t lines);
void gfx_draw_char(const CharRecord& character);

// --- steps shared by the operations (visible for tests) ---

enum class DrawMode : std::uint8_t { draw, erase };

struct VramAddress {
    std::uint16_t offset = 0;
    std::uint8_t mask = 0;
};

// Makes `colour` current in `mode`, through the cache.
void select_colour(DrawMode mode, std::uint8_t colour);
// Plane offset and pixel mask of the visible pixel (x, y), x < 640, y < 409.
VramAddress vram_address(std::uint16_t x, std::uint16_t y);

}  // namespace tova
