// PNG files of frames (640 x 400) and of the window's other pictures, 8-bit RGB.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/outputs/output_file.h"
#include "machine/frame.h"

namespace host {

// Writes `frame` as an RGB PNG. On failure returns false and, when `error` is given, says why.
bool write_png(const std::string& path, const machine::Frame& frame, std::string* error,
               OutputName name = OutputName::named_by_user);
// `pixels`: `height` rows of `width` pixels, 0xRRGGBB each.
bool write_png(const std::string& path, int width, int height, const std::uint32_t* pixels,
               std::string* error, OutputName name = OutputName::named_by_user);

// Renders a printer byte stream (machine/printer/pr201_render.h) and writes the paper as an 8-bit
// grey PNG.
bool write_printout_png(const std::vector<std::uint8_t>& bytes, const std::string& path,
                        std::string* error, OutputName name = OutputName::named_by_user);
// The same of a raw capture kept from before.
bool write_printout_file_png(const std::string& raw_path, const std::string& png_path,
                             std::string* error);

// Reads a 640 x 400 PNG (any colour type and depth; alpha is dropped) into a frame.
std::optional<machine::Frame> read_png(const std::string& path, std::string* error);

}  // namespace host
