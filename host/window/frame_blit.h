// Drawing the machine's frames into a window's pixels cheaply: only the part that changed since
// the last picture, scaled by whole pixels.
#pragma once

#include <cstdint>
#include <optional>

#include "machine/frame.h"

namespace host {

using machine::FrameRect;

inline constexpr FrameRect kWholeFrame{0, 0, machine::Frame::kWidth, machine::Frame::kHeight};

// The smallest rectangle holding every pixel where the two frames differ; none when they are equal.
std::optional<FrameRect> changed_rect(const machine::Frame& before, const machine::Frame& after);

// Where a scaled picture sits in a target of the given size: the largest whole scale that fits
// (at least 1), centred.
struct Placement {
    int scale = 1;
    int left = 0;
    int top = 0;
};
Placement place_content(int target_width, int target_height, int content_width, int content_height);
// A frame alone.
Placement place_frame(int target_width, int target_height);

// 32-bit 0x??RRGGBB pixels, `pitch` bytes a row.
struct PixelTarget {
    std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;
};

void fill_black(const PixelTarget& target);

// 0xRRGGBB pixels, `width` a row.
struct PixelSource {
    const std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
};

// Copies `rect` of the source into the target, each source pixel a scale x scale block at the
// placement; what falls outside the target is left out.
void blit_scaled(const PixelSource& source, const FrameRect& rect, const Placement& placement,
                 const PixelTarget& target);
void blit_scaled(const machine::Frame& frame, const FrameRect& rect, const Placement& placement,
                 const PixelTarget& target);

}  // namespace host
