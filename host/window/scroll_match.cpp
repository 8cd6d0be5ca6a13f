/*
 * Works out how far a picture has moved up and which of its rows still need drawing. match_scroll
 * has only the pixels to go by and tries one candidate move after another, while plan_move and
 * follow_move start from a move that is already known. plan_move compares the frame with the rows
 * as they stood before the move, so it has to run before follow_move brings the same ShownRows up
 * to date.
 */
#include "host/window/scroll_match.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace host {

namespace {

using machine::Frame;

// Whether row y of `after` is row y + lines of `before`.
bool moved(const ShownRows& before, const Frame& after, int y, int lines) {
    // The bounds test comes first: the bottom rows have no row that far below them, so they count
    // as not moved and nothing is read past the picture.
    return y + lines < Frame::kHeight && std::memcmp(after.row(y), before.row(y + lines),
                                                     Frame::kWidth * sizeof(std::uint32_t)) == 0;
}

// Row y at the end of the runs, joined to the last one where it follows it.
void add_row(std::vector<RowSpan>& runs, int y) {
    // Rows have to come in rising order: 3, 4 and 7 give the runs [3, 5) and [7, 8).
    if (!runs.empty() && runs.back().end == y) {
        runs.back().end = y + 1;
    } else {
        runs.push_back(RowSpan{y, y + 1});
    }
}

// Rows spread over the upper half: a move must explain most of them before every row is tried.
constexpr std::array<int, 4> kProbeRows{Frame::kHeight / 16, Frame::kHeight / 8, Frame::kHeight / 4,
                                        Frame::kHeight * 3 / 8};

bool probes_agree(const ShownRows& before, const Frame& after, int lines) {
    int agreeing = 0;
    for (const int y : kProbeRows) {
        agreeing += moved(before, after, y, lines) ? 1 : 0;
    }
    return agreeing >= 2;
}

std::optional<ScrollMatch> try_lines(const ShownRows& before, const Frame& after, int lines) {
    if (lines <= 0 || lines >= Frame::kHeight || !probes_agree(before, after, lines)) {
        return std::nullopt;
    }
    ScrollMatch match;
    match.lines = lines;
    int explained = 0;
    for (int y = 0; y < Frame::kHeight; ++y) {
        if (moved(before, after, y, lines)) {
            ++explained;
            continue;
        }
        add_row(match.rows_to_draw, y);
    }
    if (2 * explained < Frame::kHeight) {
        return std::nullopt;
    }
    return match;
}

}  // namespace

void ShownRows::take_rows(const Frame& frame, int first, int end, int x, int width) {
    for (int y = first; y < end; ++y) {
        // Row y lies at (first_ + y) % kHeight in the ring, so each row is copied by itself: with
        // first_ at 3, the bottom row is stored in row 2.
        std::memcpy(
            pixels_.data() + static_cast<std::ptrdiff_t>((first_ + y) % kHeight) * kWidth + x,
            frame.row(y) + x, static_cast<std::size_t>(width) * sizeof(std::uint32_t));
    }
}

namespace {

// The rows that `move` does not bring from further down: its composed parts' rows, and the last
// `lines` rows in any case.
std::array<bool, Frame::kHeight> rows_composed(const machine::FrameMove& move) {
    std::array<bool, Frame::kHeight> composed{};
    for (const machine::FrameRect& part : move.composed) {
        std::fill_n(composed.begin() + part.y, part.height, true);
    }
    std::fill(composed.end() - move.lines, composed.end(), true);
    return composed;
}

}  // namespace

MovePlan plan_move(const ShownRows& shown, const Frame& frame, const machine::FrameMove& move) {
    const std::array<bool, Frame::kHeight> composed = rows_composed(move);
    std::array<bool, Frame::kHeight> standing{};
    for (int y = 0; y < Frame::kHeight; ++y) {
        standing[static_cast<std::size_t>(y)] =
            composed[static_cast<std::size_t>(y)] &&
            std::memcmp(frame.row(y), shown.row(y), Frame::kWidth * sizeof(std::uint32_t)) == 0;
    }
    MovePlan plan;
    // A composed row that does not stand is moved as well: a part may be narrower than the row,
    // and the columns beside it come from the move. The parts must therefore be drawn after the
    // move.
    for (int y = 0; y < Frame::kHeight - move.lines; ++y) {
        if (!standing[static_cast<std::size_t>(y)]) {
            add_row(plan.moved, y);
        }
    }
    for (const machine::FrameRect& part : move.composed) {
        // Standing rows split a part: one over rows 0 to 15 whose rows 0 to 3 stand becomes a
        // single rectangle of 12 rows from row 4.
        std::vector<RowSpan> rows;
        for (int y = part.y; y < part.y + part.height; ++y) {
            if (!standing[static_cast<std::size_t>(y)]) {
                add_row(rows, y);
            }
        }
        for (const RowSpan& span : rows) {
            plan.drawn.push_back(
                machine::FrameRect{part.x, span.first, part.width, span.end - span.first});
        }
    }
    return plan;
}

void follow_move(ShownRows& shown, const Frame& frame, const machine::FrameMove& move) {
    const std::array<bool, Frame::kHeight> composed = rows_composed(move);
    // The ring turns first, so that the composed rows are written at their new places; in the
    // other order they would move up with the rest.
    shown.move_up(move.lines);
    for (int y = 0; y < Frame::kHeight; ++y) {
        if (composed[static_cast<std::size_t>(y)]) {
            shown.take_rows(frame, y, y + 1);
        }
    }
}

std::optional<ScrollMatch> match_scroll(const ShownRows& before, const Frame& after, int guess) {
    if (std::optional<ScrollMatch> match = try_lines(before, after, guess)) {
        return match;
    }
    // A move by more than half the height leaves too few rows with a source to pass try_lines.
    // Where rows repeat and several moves fit, the smallest wins, unless the guess fitted already.
    for (int lines = 1; lines < Frame::kHeight / 2; ++lines) {
        if (lines == guess) {
            continue;
        }
        if (std::optional<ScrollMatch> match = try_lines(before, after, lines)) {
            return match;
        }
    }
    return std::nullopt;
}

}  // namespace host
