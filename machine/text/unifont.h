// GNU Unifont glyphs for the text layer: the 8 x 16 half-width glyphs of unifont.hex and the
// 16 x 16 full-width glyphs of unifont_jp.hex, the Japanese variant, which wins for double-byte
// characters. Both files are read once, the first time a glyph is asked for, and kept in memory;
// a glyph is decoded from its digits with the others of its block when first drawn.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace machine::text {

struct Glyph {
    int width = 0;  // 8 or 16; 0 when the font has no glyph for the character
    // One row per pixel line; bit 15 is the leftmost pixel.
    std::array<std::uint16_t, 16> rows{};
};

// The glyph of a one-cell character (unifont.hex).
const Glyph& half_width_glyph(char32_t c);
// The glyph of a double-byte character (unifont_jp.hex, then unifont.hex).
const Glyph& full_width_glyph(char32_t c);

// The directory the fonts are read from (the build's PC98_UNIFONT_DIR).
std::string unifont_directory();

}  // namespace machine::text
