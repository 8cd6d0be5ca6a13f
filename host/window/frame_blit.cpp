/*
 * Finds the rectangle of a picture that changed, works out where the scaled picture sits in its
 * target, and copies the rectangle there as square blocks of pixels. changed_rect answers in
 * source pixels; blit_scaled takes such a rectangle with a Placement and turns both into target
 * pixels. No state is kept between calls, so the caller holds the earlier frame to compare with. A
 * blit writes only the blocks of its rectangle, so the borders around the picture keep their old
 * pixels until fill_black clears them.
 */
#include "host/window/frame_blit.h"

#include <algorithm>
#include <cstring>

namespace host {

namespace {

using machine::Frame;

bool rows_equal(const Frame& a, const Frame& b, int y) {
    return std::memcmp(a.row(y), b.row(y), Frame::kWidth * sizeof(std::uint32_t)) == 0;
}

// With the scale as a template argument the inner loop has a fixed count the compiler can unroll.
// `out` needs room for count * kScale pixels.
template <int kScale>
void widen_by(const std::uint32_t* source, int count, std::uint32_t* out) {
    for (int x = 0; x < count; ++x) {
        for (int k = 0; k < kScale; ++k) {
            *out++ = source[x];
        }
    }
}

// Each of `count` pixels `scale` times side by side.
void widen(const std::uint32_t* source, int count, int scale, std::uint32_t* out) {
    switch (scale) {
        case 1:
            std::memcpy(out, source, static_cast<std::size_t>(count) * sizeof(std::uint32_t));
            return;
        case 2:
            widen_by<2>(source, count, out);
            return;
        case 3:
            widen_by<3>(source, count, out);
            return;
        case 4:
            widen_by<4>(source, count, out);
            return;
        default:
            for (int x = 0; x < count; ++x) {
                out = std::fill_n(out, scale, source[x]);
            }
            return;
    }
}

}  // namespace

// Equal rows are trimmed from the top and the bottom, then the rows between narrow the sides. If
// only the pixels (10,5) and (20,7) differ, top is 5 and bottom 7, left ends at 10 and right at
// 20, which gives {10, 5, 11, 3}.
std::optional<FrameRect> changed_rect(const Frame& before, const Frame& after) {
    int top = 0;
    while (top < Frame::kHeight && rows_equal(before, after, top)) {
        ++top;
    }
    if (top == Frame::kHeight) {
        return std::nullopt;
    }
    int bottom = Frame::kHeight - 1;
    // Needs no bounds check: row `top` is known to differ, so the loop stops there at the latest.
    while (rows_equal(before, after, bottom)) {
        --bottom;
    }
    int left = Frame::kWidth;
    int right = -1;
    for (int y = top; y <= bottom; ++y) {
        const std::uint32_t* a = before.row(y);
        const std::uint32_t* b = after.row(y);
        // Only columns outside the span found so far are compared, so each further row can widen
        // the span but never shrink it.
        for (int x = 0; x < left; ++x) {
            if (a[x] != b[x]) {
                left = x;
                break;
            }
        }
        for (int x = Frame::kWidth - 1; x > right; --x) {
            if (a[x] != b[x]) {
                right = x;
                break;
            }
        }
    }
    return FrameRect{left, top, right - left + 1, bottom - top + 1};
}

Placement place_content(int target_width, int target_height, int content_width,
                        int content_height) {
    Placement placement;
    // Integer division rounds down to whole scales, and the tighter direction decides. Content of
    // 640x400 in 1300x900 gives min(2, 2) = 2, with left 10 and top 50. The content's sizes must
    // not be zero.
    placement.scale =
        std::max(1, std::min(target_width / content_width, target_height / content_height));
    // A target smaller than the content would give a negative offset; at 0 the picture keeps its
    // top left corner and loses its right and bottom edges.
    placement.left = std::max(0, (target_width - content_width * placement.scale) / 2);
    placement.top = std::max(0, (target_height - content_height * placement.scale) / 2);
    return placement;
}

Placement place_frame(int target_width, int target_height) {
    return place_content(target_width, target_height, Frame::kWidth, Frame::kHeight);
}

void fill_black(const PixelTarget& target) {
    for (int y = 0; y < target.height; ++y) {
        // The pitch counts bytes and may exceed the width of a row, so lines are stepped through a
        // char pointer.
        auto* line = reinterpret_cast<std::uint32_t*>(
            reinterpret_cast<char*>(target.pixels) + static_cast<std::ptrdiff_t>(y) * target.pitch);
        std::fill_n(line, target.width, 0U);
    }
}

void blit_scaled(const Frame& frame, const FrameRect& rect, const Placement& placement,
                 const PixelTarget& target) {
    blit_scaled(PixelSource{frame.pixels().data(), Frame::kWidth, Frame::kHeight}, rect, placement,
                target);
}

void blit_scaled(const PixelSource& picture, const FrameRect& rect, const Placement& placement,
                 const PixelTarget& target) {
    const int scale = placement.scale;
    // The frame columns and rows whose blocks lie at least partly inside the target.
    const int x_end =
        std::min(rect.x + rect.width, (target.width - placement.left + scale - 1) / scale);
    const int y_end =
        std::min(rect.y + rect.height, (target.height - placement.top + scale - 1) / scale);
    // Without this return a rectangle wholly right of the target would give a negative width,
    // which turns huge as a byte count. Rows need no such test, since their loop then does not
    // run.
    if (rect.x >= x_end) {
        return;
    }
    for (int y = rect.y; y < y_end; ++y) {
        const std::uint32_t* source =
            picture.pixels + static_cast<std::ptrdiff_t>(y) * picture.width;
        const int first_line = placement.top + y * scale;
        const int lines = std::min(scale, target.height - first_line);
        auto* line = reinterpret_cast<std::uint32_t*>(reinterpret_cast<char*>(target.pixels) +
                                                      static_cast<std::ptrdiff_t>(first_line) *
                                                          target.pitch);
        const int out_begin = placement.left + rect.x * scale;
        const int out_end = std::min(target.width, placement.left + x_end * scale);
        // Whole blocks first, at a scale known to the compiler where it can be; then the block
        // cut by the target's edge.
        const int whole = std::min(x_end - rect.x, (out_end - out_begin) / scale);
        widen(source + rect.x, whole, scale, line + out_begin);
        int out = out_begin + whole * scale;
        for (int x = rect.x + whole; out < out_end; ++x) {
            for (int k = 0; k < scale && out < out_end; ++k) {
                line[out++] = source[x];
            }
        }
        const auto bytes = static_cast<std::size_t>(out_end - out_begin) * sizeof(std::uint32_t);
        // The block's other lines are copies of the first, so the widening is done once for each
        // source row. `lines` is below the scale where the bottom edge cuts the block.
        for (int k = 1; k < lines; ++k) {
            auto* copy = reinterpret_cast<std::uint32_t*>(
                reinterpret_cast<char*>(line) + static_cast<std::ptrdiff_t>(k) * target.pitch);
            std::memcpy(copy + out_begin, line + out_begin, bytes);
        }
    }
}

}  // namespace host
