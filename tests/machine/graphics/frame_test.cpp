// The frame's picture moved up by whole lines: each row shows the row that many lines further
// down, wherever the picture stands in its store, and a copy is the picture alone.
#include "machine/frame.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using machine::Frame;

// Row y of the picture drawn as line `line` of an endless strip: every pixel tells its line.
void draw_line(Frame& frame, int y, int line) {
    for (int x = 0; x < Frame::kWidth; ++x) {
        frame.at(x, y) = static_cast<std::uint32_t>(line * 1000 + x);
    }
}

// The first row of the picture that does not show line `first + y`, or -1.
int first_wrong_row(const Frame& frame, int first) {
    for (int y = 0; y < Frame::kHeight; ++y) {
        for (int x = 0; x < Frame::kWidth; ++x) {
            if (frame.at(x, y) != static_cast<std::uint32_t>((first + y) * 1000 + x)) {
                return y;
            }
        }
    }
    return -1;
}

TEST(Frame, StartsBlack) {
    const auto frame = std::make_unique<Frame>();
    for (const std::uint32_t pixel : frame->pixels()) {
        ASSERT_EQ(pixel, 0U);
    }
}

// Moves of every size, together well past twice the picture's height, so that the picture goes
// back to the top of its store several times, at different distances from the end.
TEST(Frame, MovedUpShowsTheRowsBelowWhereverItStands) {
    const std::vector<int> moves{1, 7, 16, 399, 400, 3, 250, 160, 2, 399, 1, 80, 333, 400, 17, 5};
    auto frame = std::make_unique<Frame>();
    int first = 0;
    for (int y = 0; y < Frame::kHeight; ++y) {
        draw_line(*frame, y, y);
    }
    for (const int lines : moves) {
        frame->move_up(lines);
        first += lines;
        for (int y = Frame::kHeight - lines; y < Frame::kHeight; ++y) {
            draw_line(*frame, y, first + y);
        }
        ASSERT_EQ(first_wrong_row(*frame, first), -1) << "after a move of " << lines;
        ASSERT_EQ(frame->pixels()[std::size_t{Frame::kWidth} * (Frame::kHeight - 1)],
                  frame->at(0, Frame::kHeight - 1))
            << "the picture's rows are contiguous";
        const auto copy = std::make_unique<Frame>(*frame);
        ASSERT_EQ(first_wrong_row(*copy, first), -1) << "a copy after a move of " << lines;
        auto assigned = std::make_unique<Frame>();
        assigned->move_up(Frame::kHeight / 2);  // its picture away from the top of its store
        *assigned = *frame;
        ASSERT_EQ(first_wrong_row(*assigned, first), -1) << "assigned after a move of " << lines;
    }
}

}  // namespace
