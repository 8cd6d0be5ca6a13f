/*
 * Checks the path of a picture to the window: changed_rect finds what differs between two frames,
 * place_frame chooses scale and offset for a window size, and blit_scaled draws a rectangle of the
 * frame there. The blit tests draw a frame whose pixels all differ into a padded buffer prefilled
 * with a marker, so a pixel taken from the wrong place or written outside the picture shows up.
 */
#include "host/window/frame_blit.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace host {
namespace {

using machine::Frame;

// x stays below 4096, so the shifted y never overlaps it and each pixel has its own value: (17,
// 30) holds 30 * 4096 + 17 = 122897.
std::unique_ptr<Frame> patterned_frame() {
    auto frame = std::make_unique<Frame>();
    for (int y = 0; y < Frame::kHeight; ++y) {
        for (int x = 0; x < Frame::kWidth; ++x) {
            frame->at(x, y) = static_cast<std::uint32_t>((y << 12) | x);
        }
    }
    return frame;
}

struct Changes {
    const char* name;
    std::vector<std::pair<int, int>> pixels;
    std::optional<FrameRect> expected;
};

// The bounds include both end pixels: for (600, 10) and (5, 200) the width is 600 - 5 + 1 = 596
// and the height 200 - 10 + 1 = 191.
TEST(FrameBlit, ChangedRectBoundsEveryDifferingPixel) {
    const std::vector<Changes> cases = {
        {"equal frames", {}, std::nullopt},
        {"one pixel", {{17, 30}}, FrameRect{17, 30, 1, 1}},
        {"two apart", {{600, 10}, {5, 200}}, FrameRect{5, 10, 596, 191}},
        {"the corners", {{0, 0}, {639, 399}}, kWholeFrame},
        {"a cursor column", {{300, 0}, {300, 367}, {301, 100}}, FrameRect{300, 0, 2, 368}},
    };
    const std::unique_ptr<Frame> before = patterned_frame();
    for (const Changes& c : cases) {
        auto after = std::make_unique<Frame>(*before);
        for (const auto& [x, y] : c.pixels) {
            // XOR with a nonzero mask is sure to change the pixel, whatever it held. Listing a
            // pixel twice would restore it.
            after->at(x, y) ^= 0xFFFFFFu;
        }
        EXPECT_EQ(changed_rect(*before, *after), c.expected) << c.name;
    }
}

TEST(FrameBlit, PlacementIsTheLargestWholeScaleCentred) {
    struct Case {
        int width, height;
        Placement expected;
    };
    // 1919 x 1000 has room for scale 2 both ways, leaving 639 / 2 = 319 at the left and 200 / 2 =
    // 100 on top. Below 640 x 400 the scale stays 1 and the offsets 0, not negative.
    const std::vector<Case> cases = {
        {640, 400, {1, 0, 0}},       {1280, 800, {2, 0, 0}}, {1300, 820, {2, 10, 10}},
        {1919, 1000, {2, 319, 100}}, {600, 300, {1, 0, 0}},  // smaller than a frame: clipped
    };
    for (const Case& c : cases) {
        const Placement p = place_frame(c.width, c.height);
        EXPECT_EQ(p.scale, c.expected.scale) << c.width << "x" << c.height;
        EXPECT_EQ(p.left, c.expected.left) << c.width << "x" << c.height;
        EXPECT_EQ(p.top, c.expected.top) << c.width << "x" << c.height;
    }
}

// A target with padding at the end of each row, to catch pitch mistakes.
struct Target {
    int width, height, pitch_words;
    std::vector<std::uint32_t> words;
    Target(int w, int h, int padding)
        : width(w),
          height(h),
          pitch_words(w + padding),
          words(static_cast<std::size_t>((w + padding) * h), kUntouched) {}
    // No patterned pixel reaches this value; their highest is 399 * 4096 + 639.
    static constexpr std::uint32_t kUntouched = 0xDEADBEEF;
    PixelTarget view() {
        // The pitch is handed over in bytes, while pitch_words counts pixels with the padding.
        return {words.data(), width, height, pitch_words * static_cast<int>(sizeof(std::uint32_t))};
    }
    std::uint32_t at(int x, int y) const {
        return words[static_cast<std::size_t>(y * pitch_words + x)];
    }
};

TEST(FrameBlit, ScaledBlitFillsBlocksOfTheRectOnly) {
    const std::unique_ptr<Frame> frame = patterned_frame();
    Target target(1300, 820, 3);
    const Placement placement = place_frame(target.width, target.height);
    const FrameRect rect{100, 50, 20, 30};
    blit_scaled(*frame, rect, placement, target.view());
    // Goes over the padding too. With scale 2 and offset 10 the rectangle must fill x 210 to 249
    // and y 110 to 169, and nothing else.
    for (int y = 0; y < target.height; ++y) {
        for (int x = 0; x < target.pitch_words; ++x) {
            const int fx = (x - placement.left) / placement.scale;
            const int fy = (y - placement.top) / placement.scale;
            // The placement tests are needed beside those on fx and fy: division rounds toward
            // zero, so x = 9 would also give column 0.
            const bool inside = x < target.width && x >= placement.left && y >= placement.top &&
                                fx >= rect.x && fx < rect.x + rect.width && fy >= rect.y &&
                                fy < rect.y + rect.height;
            const std::uint32_t expected = inside ? frame->at(fx, fy) : Target::kUntouched;
            ASSERT_EQ(target.at(x, y), expected) << "at " << x << "," << y;
        }
    }
}

TEST(FrameBlit, ScaledBlitIsClippedToASmallTarget) {
    const std::unique_ptr<Frame> frame = patterned_frame();
    // Scale 2 forced onto a target that holds only part of the picture.
    Target target(1001, 555, 1);
    blit_scaled(*frame, kWholeFrame, Placement{2, 0, 0}, target.view());
    // Column 1000 is the left half of frame column 500's block, cut by the edge; column 1001 is
    // padding.
    for (int y = 0; y < target.height; ++y) {
        ASSERT_EQ(target.at(0, y), frame->at(0, y / 2));
        ASSERT_EQ(target.at(1000, y), frame->at(500, y / 2));
        ASSERT_EQ(target.at(1001, y), Target::kUntouched);  // the padding stays untouched
    }
}

}  // namespace
}  // namespace host
