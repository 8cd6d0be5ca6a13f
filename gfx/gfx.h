// TOVA's graphics driver: the four graphic planes, colour selection in draw and erase mode (through
// the GRCG or plane by plane), lines and points, the hardware scroll and 8 x 8 text.
#pragma once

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

struct GfxState {
    // Byte offset within each plane of the first byte of the top visible line.
    std::uint16_t display_origin = 0;
    std::uint8_t line_pattern = 0;
    std::uint8_t draw_colour = 0;
    std::uint8_t erase_colour = 0;
    bool grcg_present = false;
    std::uint8_t grcg_mode = 0;
    std::uint8_t grcg_tile = 0;
    // Direct path: the plane segments to write (0 = none) and the operation bound at selection.
    std::uint16_t write_planes[4] = {0, 0, 0, 0};
    PlaneOp plane_op = PlaneOp::bit_or;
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

}  // namespace tova
