// Characters of the 8 x 8 font, drawn transparently in draw mode.
#include "gfx/font8x8.h"
#include "gfx/gfx.h"
#include "gfx/gfx_internal.h"

namespace tova {

using namespace gfx_detail;

void gfx_draw_char(const CharRecord& record) {
    const auto colour = static_cast<std::uint8_t>(record.colour);
    if (colour == 0) {
        return;
    }
    select_colour(DrawMode::draw, colour);
    if (record.x >= kWidth || record.y >= kHeight) {
        grcg_end();
        return;
    }
    const auto code = static_cast<std::uint8_t>(record.code);
    const std::uint8_t* glyph = &font8x8[std::size_t{code} * 8];
    grcg_begin();
    std::uint16_t offset = vram_address(record.x, record.y).offset;
    const unsigned shift = record.x & 7U;
    const MaskWriter write = gfx_state.write_mask;
    for (int row = 0; row < 8; ++row) {
        // One 16-bit shift spreads the row over the cell's two bytes.
        const auto w = static_cast<std::uint16_t>((glyph[row] << 8) >> shift);
        write(offset, static_cast<std::uint8_t>(w >> 8));
        write(static_cast<std::uint16_t>((offset + 1) & kPlaneMask), static_cast<std::uint8_t>(w));
        offset = static_cast<std::uint16_t>((offset + kBytesPerLine) & kPlaneMask);
    }
    grcg_end();
}

}  // namespace tova
