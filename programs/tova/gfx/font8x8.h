// The driver's 8 x 8 bitmap font: glyph c is bytes 8c to 8c + 7, row 0 first, bit 7 the leftmost
// column. Letters, digits, punctuation and katakana keep to rows 0-6 and columns 1-5.
#pragma once

#include <array>
#include <cstdint>

namespace tova {

extern const std::array<std::uint8_t, 2048> font8x8;

}  // namespace tova
