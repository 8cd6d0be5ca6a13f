// A frame, or a rectangle of it, as PNG bytes in memory, quickly: the PC-98 shows at most a few
// dozen colours at once, so the picture goes out with a palette (8 bits a pixel) and the fastest
// deflate, and as RGB only when it holds more than 256 colours.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "machine/frame.h"

namespace host {

// The pixels of `rect` (within the frame), row by row.
std::vector<std::uint32_t> cut_rect(const machine::Frame& frame, const machine::FrameRect& rect);

// The PNG file's bytes of `pixels`, `height` rows of `width`; empty when libpng fails.
std::string encode_png(const std::vector<std::uint32_t>& pixels, int width, int height);

inline std::string encode_screen_png(const machine::Frame& frame) {
    return encode_png(cut_rect(frame, {0, 0, machine::Frame::kWidth, machine::Frame::kHeight}),
                      machine::Frame::kWidth, machine::Frame::kHeight);
}

}  // namespace host
