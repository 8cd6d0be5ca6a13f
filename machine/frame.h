// One composed picture of the screen as the monitor shows it: 640 x 400 pixels, 0xRRGGBB each.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace machine {

// A rectangle of frame pixels.
struct FrameRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const FrameRect&, const FrameRect&) = default;
};

// The picture is 400 contiguous rows inside a store twice as tall, so that moving it up by some
// lines only moves where it starts; its rows go back to the top of the store once the picture
// would run past the end (once every 400 lines moved). Rows of the store outside the picture are
// never read before they are drawn, and a new frame's pages below the picture are not touched.
class Frame {
  public:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 400;
    static constexpr std::size_t kPixelCount = std::size_t{kWidth} * kHeight;
    using Pixels = std::span<std::uint32_t, kPixelCount>;
    using ConstPixels = std::span<const std::uint32_t, kPixelCount>;

    // All black.
    Frame() { std::fill_n(store_.data(), kPixelCount, 0U); }
    Frame(const Frame& other) { std::memcpy(store_.data(), other.row(0), kBytes); }
    Frame& operator=(const Frame& other) {
        if (this != &other) {
            first_row_ = 0;
            std::memcpy(store_.data(), other.row(0), kBytes);
        }
        return *this;
    }
    ~Frame() = default;

    // The picture's pixels, row by row from the top.
    [[nodiscard]] Pixels pixels() { return Pixels(row(0), kPixelCount); }
    [[nodiscard]] ConstPixels pixels() const { return ConstPixels(row(0), kPixelCount); }
    [[nodiscard]] std::uint32_t* row(int y) { return store_.data() + offset(y); }
    [[nodiscard]] const std::uint32_t* row(int y) const { return store_.data() + offset(y); }
    std::uint32_t& at(int x, int y) { return row(y)[x]; }
    [[nodiscard]] std::uint32_t at(int x, int y) const { return row(y)[x]; }

    // The picture moved up by `lines` (1 to kHeight): each row shows what the row `lines` further
    // down showed, and the last `lines` rows are left for the caller to draw.
    void move_up(int lines) {
        if (first_row_ + lines + kHeight > kStoredRows) {
            const auto kept = static_cast<std::size_t>(kHeight - lines) * kWidth;
            std::memmove(store_.data(), row(lines), kept * sizeof(std::uint32_t));
            first_row_ = 0;
            return;
        }
        first_row_ += lines;
    }

  private:
    static constexpr int kStoredRows = 2 * kHeight;
    static constexpr std::size_t kBytes = kPixelCount * sizeof(std::uint32_t);

    [[nodiscard]] std::size_t offset(int y) const {
        return static_cast<std::size_t>(first_row_ + y) * kWidth;
    }

    // Left uninitialised below the picture: see above.
    std::array<std::uint32_t, std::size_t{kWidth} * kStoredRows> store_;
    int first_row_ = 0;
};

}  // namespace machine
