#include "host/window/scroll_match.h"

#include <array>
#include <cstring>

namespace host {

namespace {

using machine::Frame;

// Whether row y of `after` is row y + lines of `before`.
bool moved(const ShownRows& before, const Frame& after, int y, int lines) {
    return y + lines < Frame::kHeight && std::memcmp(after.row(y), before.row(y + lines),
                                                     Frame::kWidth * sizeof(std::uint32_t)) == 0;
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
        if (!match.rows_to_draw.empty() && match.rows_to_draw.back().end == y) {
            match.rows_to_draw.back().end = y + 1;
        } else {
            match.rows_to_draw.push_back(RowSpan{y, y + 1});
        }
    }
    if (2 * explained < Frame::kHeight) {
        return std::nullopt;
    }
    return match;
}

}  // namespace

void ShownRows::take_rows(const Frame& frame, int first, int end, int x, int width) {
    for (int y = first; y < end; ++y) {
        std::memcpy(
            pixels_.data() + static_cast<std::ptrdiff_t>((first_ + y) % kHeight) * kWidth + x,
            frame.row(y) + x, static_cast<std::size_t>(width) * sizeof(std::uint32_t));
    }
}

std::optional<ScrollMatch> match_scroll(const ShownRows& before, const Frame& after, int guess) {
    if (std::optional<ScrollMatch> match = try_lines(before, after, guess)) {
        return match;
    }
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
