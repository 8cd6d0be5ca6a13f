// One composed picture of the screen as the monitor shows it: 640 x 400 pixels, 0xRRGGBB each.
#pragma once

#include <array>
#include <cstdint>

namespace machine {

// A rectangle of frame pixels.
struct FrameRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const FrameRect&, const FrameRect&) = default;
};

struct Frame {
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 400;
    std::array<std::uint32_t, kWidth * kHeight> pixels{};

    std::uint32_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y * kWidth + x)]; }
    [[nodiscard]] std::uint32_t at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y * kWidth + x)];
    }
};

}  // namespace machine
