// A frame as PNG bytes in memory, quickly: the PC-98 shows at most a few dozen colours at once,
// so the picture goes out with a palette (8 bits a pixel) and the fastest deflate, and as RGB
// only when it holds more than 256 colours.
#pragma once

#include <string>

#include "machine/frame.h"

namespace host {

// The PNG file's bytes; empty when libpng fails.
std::string encode_screen_png(const machine::Frame& frame);

}  // namespace host
