// Finding a picture moved up by whole lines, and the rows the move leaves to be drawn.
#include "host/window/scroll_match.h"

#include <gtest/gtest.h>

#include <memory>

namespace host {
namespace {

using machine::Frame;

// A picture whose every row differs from every other: row y of the scrolled content is `y + top`.
void paint(Frame& frame, int top) {
    for (int y = 0; y < Frame::kHeight; ++y) {
        for (int x = 0; x < Frame::kWidth; ++x) {
            frame.at(x, y) = static_cast<std::uint32_t>((y + top) * 1000 + x);
        }
    }
}

// A text line over the picture, which stays where it is while the picture moves.
void label(Frame& frame, int row) {
    for (int x = 0; x < 64; ++x) {
        frame.at(x, row) = 0xFFFFFF;
    }
}

TEST(ScrollMatch, FindsTheMoveAndTheRowsItLeaves) {
    struct Case {
        const char* what;
        int moved;
        int guess;
        bool labelled;  // a text line on row 0 in both pictures
        std::vector<RowSpan> rows_to_draw;
    };
    const std::vector<Case> cases{
        {"one line, guessed", 1, 1, false, {{399, 400}}},
        {"three lines, not guessed", 3, 1, false, {{397, 400}}},
        {"a text line stays", 2, 2, true, {{0, 1}, {398, 400}}},
        {"almost half the picture", 199, 0, false, {{201, 400}}},
    };
    auto before = std::make_unique<Frame>();
    auto after = std::make_unique<Frame>();
    for (const Case& c : cases) {
        paint(*before, 0);
        paint(*after, c.moved);
        if (c.labelled) {
            label(*before, 0);
            label(*after, 0);
        }
        ShownRows shown;
        shown.take_rows(*before, 0, Frame::kHeight);
        const std::optional<ScrollMatch> match = match_scroll(shown, *after, c.guess);
        ASSERT_TRUE(match.has_value()) << c.what;
        EXPECT_EQ(match->lines, c.moved) << c.what;
        EXPECT_EQ(match->rows_to_draw, c.rows_to_draw) << c.what;
    }
}

TEST(ScrollMatch, NoMoveWhereThePictureDidNotScroll) {
    auto before = std::make_unique<Frame>();
    auto after = std::make_unique<Frame>();
    paint(*before, 0);
    ShownRows shown;
    shown.take_rows(*before, 0, Frame::kHeight);
    paint(*after, 0);
    EXPECT_FALSE(match_scroll(shown, *after, 1).has_value()) << "the same picture";
    for (int y = 0; y < Frame::kHeight; ++y) {
        after->at(5, y) ^= 1;  // a new column on every row
    }
    EXPECT_FALSE(match_scroll(shown, *after, 0).has_value()) << "changed in place";
    paint(*after, -4);
    EXPECT_FALSE(match_scroll(shown, *after, 4).has_value()) << "moved down";
    paint(*after, 250);
    EXPECT_FALSE(match_scroll(shown, *after, 250).has_value()) << "more than half";
}

// The ring the window keeps: after a move and the new rows, it is the new picture.
TEST(ScrollMatch, ShownRowsFollowTheMoves) {
    auto frame = std::make_unique<Frame>();
    ShownRows shown;
    paint(*frame, 0);
    shown.take_rows(*frame, 0, Frame::kHeight);
    for (int top : {3, 200, 397, 590}) {
        paint(*frame, top);
        const std::optional<ScrollMatch> match = match_scroll(shown, *frame, 3);
        ASSERT_TRUE(match.has_value()) << top;
        shown.move_up(match->lines);
        for (const RowSpan& rows : match->rows_to_draw) {
            shown.take_rows(*frame, rows.first, rows.end);
        }
        for (int y = 0; y < Frame::kHeight; ++y) {
            ASSERT_EQ(shown.row(y)[7], frame->at(7, y)) << top << " row " << y;
        }
    }
    // A change of a few columns is taken without the rest of its rows.
    const std::uint32_t beside = shown.row(100)[20];
    frame->at(10, 100) = 0x123456;
    frame->at(20, 100) = 0x654321;
    shown.take_rows(*frame, 100, 101, 8, 4);
    EXPECT_EQ(shown.row(100)[10], 0x123456U);
    EXPECT_EQ(shown.row(100)[20], beside);
}

}  // namespace
}  // namespace host
