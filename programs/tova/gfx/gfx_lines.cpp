// Lines with a fixed-point digital differential analyser, and single points.
#include "gfx/gfx.h"
#include "gfx/gfx_internal.h"

namespace tova {

using namespace gfx_detail;

namespace {

// Turns line and point records into single-pixel writes through the writer that select_colour
// binds. Both shapes follow the same order: leave on colour 0, select the colour, reject
// coordinates off the screen, then write between grcg_begin and grcg_end. Selection has to come
// first because it sets the mode that grcg_begin sends. A line advances one pixel per step along
// its longer axis, and the carry of a 16-bit accumulator decides when it also moves along the
// shorter one.
constexpr std::uint16_t kLineDown = kBytesPerLine;
// 65456, which in 16-bit arithmetic subtracts 80.
constexpr std::uint16_t kLineUp = static_cast<std::uint16_t>(0x10000 - kBytesPerLine);

bool on_screen(std::uint16_t x, std::uint16_t y) {
    return x < kWidth && y < kHeight;
}

// The mask moves one pixel along x; the byte offset follows when the bit leaves the byte.
inline void step_x(bool rightwards, std::uint8_t& mask, std::uint16_t& offset) {
    // Going right from mask 0x01 gives 0x80 in the next byte; going left from 0x80 gives 0x01 in
    // the byte before. The offset is not wrapped here, so the caller must mask it.
    if (rightwards) {
        const auto carry = static_cast<std::uint8_t>(mask & 0x01);
        mask = static_cast<std::uint8_t>((mask >> 1) | (carry << 7));
        offset = static_cast<std::uint16_t>(offset + carry);
    } else {
        const auto carry = static_cast<std::uint8_t>(mask >> 7);
        mask = static_cast<std::uint8_t>((mask << 1) | carry);
        offset = static_cast<std::uint16_t>(offset - carry);
    }
}

// The line pattern gives one bit per pixel along the line, bit 7 for the first pixel, and starts
// over with every line and every eight pixels. This keeps a dashed line the same whatever its
// direction and position; 0xFF writes every pixel.
inline std::uint8_t apply_pattern(std::uint8_t mask, std::uint8_t& pattern) {
    const auto keep = static_cast<std::uint8_t>(0 - (pattern >> 7));  // 0xFF or 0x00
    pattern = static_cast<std::uint8_t>((pattern << 1) | (pattern >> 7));
    return static_cast<std::uint8_t>(mask & keep);
}

// There is no clipping: if either end is off the screen, the whole line is dropped.
void line(DrawMode mode, const LineRecord& record) {
    const auto colour = static_cast<std::uint8_t>(record.colour);
    // Colour 0 stands for an empty cache in select_colour, so it must not get that far.
    if (colour == 0) {
        return;
    }
    select_colour(mode, colour);
    const std::uint16_t x1 = record.x1;
    const std::uint16_t y1 = record.y1;
    const std::uint16_t x2 = record.x2;
    const std::uint16_t y2 = record.y2;
    if (!on_screen(x1, y1) || !on_screen(x2, y2)) {
        // A newly selected colour leaves the GRCG switched on, so it is turned off here even
        // though nothing was drawn.
        grcg_end();
        return;
    }
    grcg_begin();
    const VramAddress start = vram_address(x1, y1);
    std::uint16_t offset = start.offset;
    std::uint8_t mask = start.mask;
    std::uint8_t pattern = gfx_state.line_pattern;

    const bool rightwards = x2 >= x1;
    const auto adx = static_cast<std::uint16_t>(rightwards ? x2 - x1 : x1 - x2);
    const bool downwards = y2 >= y1;
    const auto ady = static_cast<std::uint16_t>(downwards ? y2 - y1 : y1 - y2);
    const std::uint16_t line_step = downwards ? kLineDown : kLineUp;

    // Equal distances would need a slope of 0x10000, which does not fit. 0xFFFF still carries at
    // each step, since the accumulator loses just 1 per step from 0x8000 and a diagonal has at
    // most 400 pixels. A line of one point also comes this way, with a count of 1.
    std::uint16_t slope = 0xFFFF;
    std::uint16_t count = 0;
    bool x_major = true;
    if (adx == ady) {
        count = static_cast<std::uint16_t>(adx + 1);
    } else if (ady < adx) {
        slope = static_cast<std::uint16_t>((std::uint32_t{ady} << 16) / adx);
        count = static_cast<std::uint16_t>(adx + 1);
    } else {
        slope = static_cast<std::uint16_t>((std::uint32_t{adx} << 16) / ady);
        count = static_cast<std::uint16_t>(ady + 1);
        x_major = false;
    }

    const MaskWriter write = gfx_state.write_mask;
    // Starting at one half rounds to the nearest pixel and absorbs the truncated slope, so the
    // line ends on its second point. From (0, 0) to (4, 2) the slope is 0x8000 and the rows are 0,
    // 1, 1, 2, 2.
    std::uint16_t acc = 0x8000;
    for (std::uint16_t i = 0; i < count; ++i) {
        write(offset, apply_pattern(mask, pattern));
        const auto sum = static_cast<std::uint32_t>(acc + slope);
        const bool carry = sum > 0xFFFF;
        acc = static_cast<std::uint16_t>(sum);
        if (x_major) {
            if (carry) {
                offset = static_cast<std::uint16_t>(offset + line_step);
            }
            step_x(rightwards, mask, offset);
        } else {
            if (carry) {
                step_x(rightwards, mask, offset);
            }
            offset = static_cast<std::uint16_t>(offset + line_step);
        }
        // Wraps in both directions: 40 - 80 becomes 65496, and the mask makes it 32728, which is
        // 40 bytes before the end of the plane.
        offset &= kPlaneMask;
    }
    grcg_end();
}

void point(DrawMode mode, const PointRecord& record) {
    const auto colour = static_cast<std::uint8_t>(record.colour);
    if (colour == 0) {
        return;
    }
    select_colour(mode, colour);
    if (!on_screen(record.x, record.y)) {
        grcg_end();
        return;
    }
    grcg_begin();
    const VramAddress at = vram_address(record.x, record.y);
    // The line pattern plays no part here, so a point shows even when lines are dashed.
    gfx_state.write_mask(at.offset, at.mask);
    grcg_end();
}

}  // namespace

void gfx_draw_line(const LineRecord& record) {
    line(DrawMode::draw, record);
}
void gfx_erase_line(const LineRecord& record) {
    line(DrawMode::erase, record);
}
void gfx_draw_point(const PointRecord& record) {
    point(DrawMode::draw, record);
}
void gfx_erase_point(const PointRecord& record) {
    point(DrawMode::erase, record);
}

}  // namespace tova
