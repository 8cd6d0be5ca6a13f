#include "machine/graphics/frame_composer.h"

#include <algorithm>
#include <bit>

#include "machine/graphics/compose.h"
#include "machine/machine.h"
#include "machine/text/text_render.h"

namespace machine {

namespace {

constexpr int kBytesPerLine = Frame::kWidth / 8;
constexpr int kVisibleBytes = kBytesPerLine * Frame::kHeight;
constexpr int kCellHeight = Frame::kHeight / text::kRows;

}  // namespace

std::optional<FrameRect> FrameComposer::update(Machine& machine, Frame& frame) {
    const Graphics& graphics = machine.graphics();
    machine.graphics().planes().take_written(written_);
    Spans spans{};
    if (whole_picture_changed(machine)) {
        for (Span& span : spans) {
            span.add(0, kBytesPerLine);
        }
        mark_text(machine, spans);  // only to take the cells and the cursor as they are now
    } else {
        mark_graphics(display_start_, spans);
        mark_text(machine, spans);
    }
    const PixelPairs pairs(graphics.palette());
    int top = Frame::kHeight;
    int bottom = -1;
    int left = kBytesPerLine;
    int right = 0;
    for (int line = 0; line < Frame::kHeight; ++line) {
        const Span& span = spans[static_cast<std::size_t>(line)];
        if (span.empty()) {
            continue;
        }
        if (display_enabled_) {
            compose_graphics_span(graphics, pairs, frame, line, span.first, span.end);
        } else {
            std::fill_n(&frame.at(span.first * 8, line), (span.end - span.first) * 8, 0U);
        }
        top = std::min(top, line);
        bottom = line;
        left = std::min(left, span.first);
        right = std::max(right, span.end);
    }
    if (bottom < 0) {
        return std::nullopt;
    }
    // Text over what was composed. A cell drawn again over lines left as they were draws the
    // same pixels: had the cell changed, all its lines would have been composed.
    for (int row = 0; row < text::kRows; ++row) {
        Span cells;
        for (int line = row * kCellHeight; line < (row + 1) * kCellHeight; ++line) {
            const Span& span = spans[static_cast<std::size_t>(line)];
            if (!span.empty()) {
                cells.add(span.first, span.end);
            }
        }
        if (!cells.empty()) {
            render_text_cells(machine, frame, row, cells.first, cells.end);
        }
    }
    return FrameRect{left * 8, top, (right - left) * 8, bottom - top + 1};
}

bool FrameComposer::whole_picture_changed(const Machine& machine) {
    const Graphics& graphics = machine.graphics();
    std::array<std::uint32_t, 16> palette{};
    for (std::size_t i = 0; i < palette.size(); ++i) {
        palette[i] = graphics.palette().rgb(i);
    }
    const bool changed = !composed_once_ || graphics.display_enabled() != display_enabled_ ||
                         graphics.display_start() != display_start_ || palette != palette_;
    composed_once_ = true;
    display_enabled_ = graphics.display_enabled();
    display_start_ = graphics.display_start();
    palette_ = palette;
    return changed;
}

// Each offset stored to, where the picture from the display start shows it.
void FrameComposer::mark_graphics(std::uint16_t display_start, Spans& spans) {
    for (std::size_t word = 0; word < written_.size(); ++word) {
        std::uint64_t bits = written_[word];
        while (bits != 0) {
            const auto offset = static_cast<std::uint32_t>(word * 64) +
                                static_cast<std::uint32_t>(std::countr_zero(bits));
            bits &= bits - 1;
            const auto shown =
                static_cast<int>((offset - display_start) & GraphicPlanes::kOffsetMask);
            if (shown < kVisibleBytes) {
                const int x = shown % kBytesPerLine;
                spans[static_cast<std::size_t>(shown / kBytesPerLine)].add(x, x + 1);
            }
        }
    }
}

// The cells that differ from the last frame's, and where the cursor was and is.
void FrameComposer::mark_text(const Machine& machine, Spans& spans) {
    const auto mark_cells = [&spans](int row, int first, int end) {
        for (int line = row * kCellHeight; line < (row + 1) * kCellHeight; ++line) {
            spans[static_cast<std::size_t>(line)].add(first, end);
        }
    };
    for (int row = 0; row < text::kRows; ++row) {
        const std::array<text::Cell, text::kColumns> now = machine.text().shown_row(row);
        auto& before = cells_[static_cast<std::size_t>(row)];
        int first = text::kColumns;
        int last = -1;
        for (int column = 0; column < text::kColumns; ++column) {
            if (now[static_cast<std::size_t>(column)] != before[static_cast<std::size_t>(column)]) {
                first = std::min(first, column);
                last = column;
            }
        }
        if (last >= 0) {
            mark_cells(row, first, last + 1);
            before = now;
        }
    }
    const text::ConsoleScreen& screen = machine.text().screen();
    const bool under_key_row =
        screen.cursor_row() == text::kFunctionKeyRow && screen.function_key_row_shown();
    const int row = screen.cursor_shown() && !under_key_row ? screen.cursor_row() : -1;
    const int column = screen.cursor_column();
    if (row != cursor_row_ || column != cursor_column_) {
        if (cursor_row_ >= 0) {
            mark_cells(cursor_row_, cursor_column_, cursor_column_ + 1);
        }
        if (row >= 0) {
            mark_cells(row, column, column + 1);
        }
        cursor_row_ = row;
        cursor_column_ = column;
    }
}

}  // namespace machine
