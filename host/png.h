// PNG files of frames (640 x 400) and of the window's other pictures, 8-bit RGB.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/output_file.h"
#include "machine/frame.h"

namespace host {

// Writes `frame` as an RGB PNG. On failure returns false and, when `error` is given, says why.
bool write_png(const std::string& path, const machine::Frame& frame, std::string* error,
               OutputName name = OutputName::named_by_user);
// `pixels`: `height` rows of `width` pixels, 0xRRGGBB each.
bool write_png(const std::string& path, int width, int height, const std::uint32_t* pixels,
               std::string* error, OutputName name = OutputName::named_by_user);

// Reads a 640 x 400 PNG (any colour type and depth; alpha is dropped) into a frame.
std::optional<machine::Frame> read_png(const std::string& path, std::string* error);

}  // namespace host
