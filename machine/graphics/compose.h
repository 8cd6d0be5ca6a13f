// Composition of the picture the monitor shows: the graphic planes from the GDC's display start
// through the palette, then the text layer over them.
#pragma once

#include <array>
#include <cstdint>

#include "machine/frame.h"

namespace machine {

class Graphics;
class Machine;
class Palette;

// The palette's colours of two neighbouring pixels at once: entry (left | right << 4) holds the
// left pixel's 0xRRGGBB in its low half and the right one's in its high half.
class PixelPairs {
  public:
    explicit PixelPairs(const Palette& palette);
    [[nodiscard]] std::uint64_t rgb(std::uint64_t pair) const { return rgb_[pair]; }
    // The sixteen colours one by one.
    [[nodiscard]] const std::array<std::uint32_t, 16>& colours() const { return colours_; }

  private:
    std::array<std::uint64_t, 256> rgb_{};
    std::array<std::uint32_t, 16> colours_{};
};

// The graphic pixels of bytes [first_byte, end_byte) (eight pixels each) of one frame line.
void compose_graphics_span(const Graphics& graphics, const PixelPairs& pairs, Frame& frame,
                           int line, int first_byte, int end_byte);

void compose_graphics(const Machine& machine, Frame& frame);
// compose_graphics, then the text layer.
void compose_frame(const Machine& machine, Frame& frame);

}  // namespace machine
