// A picture that moved up by whole lines since the one before it (the display start's scroll):
// how far, and which rows the move does not account for, so that a window can move what it
// already shows and draw only those.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "machine/frame.h"
#include "machine/graphics/frame_composer.h"

namespace host {

// Rows [first, end) of a frame.
struct RowSpan {
    int first = 0;
    int end = 0;
    friend bool operator==(const RowSpan&, const RowSpan&) = default;
};

// The picture a window shows, row by row, kept as a ring so that a move up costs no copy.
class ShownRows {
  public:
    [[nodiscard]] const std::uint32_t* row(int y) const {
        return pixels_.data() + static_cast<std::ptrdiff_t>((first_ + y) % kHeight) * kWidth;
    }
    void move_up(int lines) { first_ = (first_ + lines) % kHeight; }
    // Rows [first, end) of `frame` as shown now, or only their columns [x, x + width).
    void take_rows(const machine::Frame& frame, int first, int end, int x = 0,
                   int width = machine::Frame::kWidth);

  private:
    static constexpr int kWidth = machine::Frame::kWidth;
    static constexpr int kHeight = machine::Frame::kHeight;
    std::vector<std::uint32_t> pixels_ =
        std::vector<std::uint32_t>(static_cast<std::size_t>(kWidth) * kHeight);
    int first_ = 0;
};

struct ScrollMatch {
    int lines = 0;
    // The rows of the new picture that are not the old one's `lines` further down.
    std::vector<RowSpan> rows_to_draw;
};

// How a window that shows `shown` shows `frame`, the picture moved up by `move.lines` with the
// parts of `move.composed` composed anew (covering the last `lines` rows whole): the runs of rows
// it moves up where it keeps them, and the parts it draws. Composed rows that are already what the
// window shows at the same place (text standing over a plain picture while the picture moves) are
// neither moved nor drawn.
struct MovePlan {
    std::vector<RowSpan> moved;  // rows taken from `lines` further down
    std::vector<machine::FrameRect> drawn;
};
MovePlan plan_move(const ShownRows& shown, const machine::Frame& frame,
                   const machine::FrameMove& move);
// `shown` after the plan: `frame`.
void follow_move(ShownRows& shown, const machine::Frame& frame, const machine::FrameMove& move);

// The move, when at least half of the rows of `after` are those of `before` moved up by the
// same number of lines (1 to height - 1); `guess` (the last move's) is tried first.
std::optional<ScrollMatch> match_scroll(const ShownRows& before, const machine::Frame& after,
                                        int guess);

}  // namespace host
