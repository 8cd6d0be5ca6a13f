/*
 * Keeps one frame up to date by composing the byte spans of each line that may have changed. An
 * update takes the written plane offsets, compares the registers, palette and text with what the
 * last call stored, gathers the differences as one span per line, composes the graphics in those
 * spans and then draws the text over them. The stored state describes the pixels already in the
 * frame, so the same frame has to come back unaltered each time. When the display start steps by
 * whole lines, the pixels are moved first and the places where text stood or now stands are
 * repaired.
 */
#include "machine/graphics/frame_composer.h"

#include <algorithm>
#include <bit>
#include <cstring>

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
    // Taken on every update, whichever case follows: mark_graphics and graphics_stand both work
    // from this one set.
    machine.graphics().planes().take_written(written_);
    Spans spans{};
    int lines = 0;
    move_.lines = 0;
    move_.composed.clear();
    kept_.fill(false);
    // picture_change also stores the new registers and palette, so display_start_ below is already
    // the new start while the cells, ink and cursor are still the old ones.
    switch (picture_change(machine, &lines)) {
        case Change::whole:
            for (Span& span : spans) {
                span.add(0, kBytesPerLine);
            }
            mark_text(machine, spans);  // only to take the cells and the cursor as they are now
            break;
        case Change::moved: {
            // Row L now holds what row L + lines showed. The last `lines` rows have no source for
            // their new content, so they are marked whole.
            frame.move_up(lines);
            for (int line = Frame::kHeight - lines; line < Frame::kHeight; ++line) {
                spans[static_cast<std::size_t>(line)].add(0, kBytesPerLine);
            }
            // Has to run before mark_text, which replaces the ink and the cursor with the new
            // ones. The old glyphs now sit `lines` higher and would stay there as ghosts.
            mark_ink(-lines, spans);  // the text as drawn, carried up with the picture
            mark_graphics(display_start_, spans);
            // Gathered apart from the other spans, so that keep_standing_lines can tell text that
            // changed from text that only needs drawing again. Adding an empty span in the loop
            // below alters nothing.
            Spans text_changed{};
            mark_text(machine, text_changed);
            mark_ink(0, spans);  // and the text where it stands
            for (std::size_t line = 0; line < spans.size(); ++line) {
                spans[line].add(text_changed[line].first, text_changed[line].end);
            }
            // Comes after all the marking and before any composing, because it takes spans away
            // again and copies from rows that must still hold the moved pixels.
            keep_standing_lines(graphics, lines, text_changed, frame, spans);
            move_.lines = lines;
            break;
        }
        case Change::none:
            mark_graphics(display_start_, spans);
            mark_text(machine, spans);
            break;
    }
    // picture_change has filled pairs_ by now, on the first call too.
    const PixelPairs& pairs = *pairs_;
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
            // With the display off the graphics are black, but the text is still drawn over them
            // below.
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
    // Text over what was composed, on the row's lines from the first composed to the last. A
    // cell drawn again over lines left as they were draws the same pixels: had the cell changed,
    // all its lines would have been composed.
    for (int row = 0; row < text::kRows; ++row) {
        Span cells;
        int first_line = kCellHeight;
        int end_line = 0;
        for (int line = 0; line < kCellHeight; ++line) {
            const Span& span = spans[static_cast<std::size_t>(row * kCellHeight + line)];
            if (!span.empty()) {
                cells.add(span.first, span.end);
                first_line = std::min(first_line, line);
                end_line = line + 1;
            }
        }
        if (!cells.empty()) {
            render_text_cells(machine, frame, row, cells.first, cells.end, first_line, end_line);
        }
    }
    // The move shifted pixels outside the spans too, so their bounds would not cover the change;
    // the finer parts go into move_.
    if (move_.lines > 0) {
        note_composed(spans);
        return FrameRect{0, 0, Frame::kWidth, Frame::kHeight};
    }
    return FrameRect{left * 8, top, (right - left) * 8, bottom - top + 1};
}

// A line to be composed whose graphics and text are those it showed before the move (text over a
// plain picture) is the line it was: it is taken from where the move carried it, `lines` higher,
// and noted as kept. From the bottom up, so that each line is taken before it is overwritten.
void FrameComposer::keep_standing_lines(const Graphics& graphics, int lines,
                                        const Spans& text_changed, Frame& frame, Spans& spans) {
    const std::uint32_t before = display_start_before_move_;
    // Stops at `lines` because the old pixels of the lines above were pushed out of the top of the
    // frame by the move.
    for (int line = Frame::kHeight - 1; line >= lines; --line) {
        auto& span = spans[static_cast<std::size_t>(line)];
        // An empty span means that the moved pixels are already right, so copying the old line
        // back would spoil them.
        if (span.empty() || !text_changed[static_cast<std::size_t>(line)].empty() ||
            !graphics_stand(graphics.planes(), before, graphics.display_start(), line)) {
            continue;
        }
        std::memcpy(frame.row(line), frame.row(line - lines),
                    Frame::kWidth * sizeof(std::uint32_t));
        // Emptying the span keeps the line from being composed; the flag lets note_composed still
        // report it as a line that did not move.
        span = Span{};
        kept_[static_cast<std::size_t>(line)] = true;
    }
}

// Whether the bytes the line shows now are those it showed before, unchanged since.
bool FrameComposer::graphics_stand(const GraphicPlanes& planes, std::uint32_t before,
                                   std::uint32_t now, int line) const {
    const auto first = static_cast<std::uint32_t>(line * kBytesPerLine);
    for (std::uint32_t x = 0; x < kBytesPerLine; ++x) {
        const std::uint32_t old_offset = (before + first + x) & GraphicPlanes::kOffsetMask;
        // A byte stored to since the last update no longer tells what was drawn from it, so it
        // fails the line even if both offsets hold equal values now.
        const std::uint64_t written_bit = std::uint64_t{1} << (old_offset % 64);
        if ((written_[old_offset / 64] & written_bit) != 0 ||
            planes.quad(old_offset) !=
                planes.quad((now + first + x) & GraphicPlanes::kOffsetMask)) {
            return false;
        }
    }
    return true;
}

// Compares the registers and the palette with the stored ones, then stores the new ones, so it can
// be called just once per update. `lines` has a meaning only when the result is moved.
FrameComposer::Change FrameComposer::picture_change(const Machine& machine, int* lines) {
    const Graphics& graphics = machine.graphics();
    std::array<std::uint32_t, 16> palette{};
    for (std::size_t i = 0; i < palette.size(); ++i) {
        palette[i] = graphics.palette().rgb(i);
    }
    Change change = Change::none;
    if (!composed_once_ || graphics.display_enabled() != display_enabled_ || palette != palette_) {
        change = Change::whole;
    } else if (graphics.display_start() != display_start_) {
        // The GDC's addresses wrap at the end of the planes, so a step up by whole lines shows
        // each line's bytes `step` lines higher, wherever the wrap falls.
        const std::uint32_t step =
            (std::uint32_t{graphics.display_start()} - display_start_) & GraphicPlanes::kOffsetMask;
        // With 80 bytes a line, a step of 160 is a move by 2 lines, while 162 would shift the
        // picture sideways and is composed whole. A step back by one line wraps to 32688 in planes
        // of 32768 bytes, no multiple of 80, and is composed whole as well.
        const bool by_lines = step % kBytesPerLine == 0 && step / kBytesPerLine < Frame::kHeight;
        change = display_enabled_ && by_lines ? Change::moved : Change::whole;
        *lines = static_cast<int>(step / kBytesPerLine);
    }
    // The test for a value matters on the first call, when a palette of all zeros would equal the
    // initial palette_ and leave no pairs.
    if (!pairs_.has_value() || palette != palette_) {
        pairs_.emplace(graphics.palette());
    }
    composed_once_ = true;
    // Saved before display_start_ is overwritten: keep_standing_lines needs the old start to find
    // what each line showed.
    display_start_before_move_ = display_start_;
    display_enabled_ = graphics.display_enabled();
    display_start_ = graphics.display_start();
    palette_ = palette;
    return change;
}

// Each offset stored to, where the picture from the display start shows it.
void FrameComposer::mark_graphics(std::uint16_t display_start, Spans& spans) {
    for (std::size_t word = 0; word < written_.size(); ++word) {
        std::uint64_t bits = written_[word];
        while (bits != 0) {
            const auto offset = static_cast<std::uint32_t>(word * 64) +
                                static_cast<std::uint32_t>(std::countr_zero(bits));
            // Clears the lowest set bit, so the loop runs once per written offset and not once per
            // bit.
            bits &= bits - 1;
            const auto shown =
                static_cast<int>((offset - display_start) & GraphicPlanes::kOffsetMask);
            // Bytes beyond the picture can be forgotten, since a later move composes the lines it
            // brings in whole.
            if (shown < kVisibleBytes) {
                const int x = shown % kBytesPerLine;
                spans[static_cast<std::size_t>(shown / kBytesPerLine)].add(x, x + 1);
            }
        }
    }
}

// The cells that differ from the last frame's, and where the cursor was and is.
void FrameComposer::mark_text(const Machine& machine, Spans& spans) {
    // A change in a cell marks the full height of its row, which the text pass in update relies
    // on.
    const auto mark_cells = [&spans](int row, int first, int end) {
        for (int line = row * kCellHeight; line < (row + 1) * kCellHeight; ++line) {
            spans[static_cast<std::size_t>(line)].add(first, end);
        }
    };
    const text::ConsoleScreen& screen = machine.text().screen();
    const bool key_row_shown = screen.function_key_row_shown();
    const std::uint8_t* codes = machine.memory().raw(Memory::kTextCodes);
    const std::uint8_t* attributes = machine.memory().raw(Memory::kTextAttributes);
    constexpr std::size_t kRowBytes = std::size_t{text::kColumns} * 2;
    for (int row = 0; row < text::kRows; ++row) {
        // The function key row is compared cell by cell while it is shown and once more after it
        // is hidden, as its text VRAM may not have changed at all.
        const bool key_row = row == text::kFunctionKeyRow && (key_row_shown || key_row_was_shown_);
        const std::size_t at = static_cast<std::size_t>(row) * kRowBytes;
        if (text_seen_ && !key_row && std::memcmp(codes + at, &codes_seen_[at], kRowBytes) == 0 &&
            std::memcmp(attributes + at, &attributes_seen_[at], kRowBytes) == 0) {
            continue;
        }
        std::memcpy(&codes_seen_[at], codes + at, kRowBytes);
        std::memcpy(&attributes_seen_[at], attributes + at, kRowBytes);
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
        // Changed bytes can still give equal cells; then nothing is marked and the stored cells
        // and ink stay valid.
        if (last >= 0) {
            mark_cells(row, first, last + 1);
            before = now;
            Span& ink = ink_[static_cast<std::size_t>(row)];
            ink = Span{};
            for (int column = 0; column < text::kColumns; ++column) {
                if (!text::draws_nothing(now[static_cast<std::size_t>(column)])) {
                    ink.add(column, column + 1);
                }
            }
        }
    }
    text_seen_ = true;
    key_row_was_shown_ = key_row_shown;
    const bool under_key_row =
        screen.cursor_row() == text::kFunctionKeyRow && screen.function_key_row_shown();
    // Row -1 stands for a cursor that is not drawn, whether switched off or covered by the
    // function key row.
    const int row = screen.cursor_shown() && !under_key_row ? screen.cursor_row() : -1;
    const int column = screen.cursor_column();
    // Both the old and the new cell are marked, the old one to remove the cursor and the new one
    // to draw it.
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

void FrameComposer::mark_ink(int shift, Spans& spans) const {
    for (int row = 0; row < text::kRows; ++row) {
        Span ink = ink_[static_cast<std::size_t>(row)];
        if (row == cursor_row_) {
            ink.add(cursor_column_, cursor_column_ + 1);
        }
        if (ink.empty()) {
            continue;
        }
        const int first = std::max(0, row * kCellHeight + shift);
        const int end = std::min(Frame::kHeight, (row + 1) * kCellHeight + shift);
        for (int line = first; line < end; ++line) {
            spans[static_cast<std::size_t>(line)].add(ink.first, ink.end);
        }
    }
}

// The composed spans as rectangles, lines of the same span together.
void FrameComposer::note_composed(const Spans& spans) {
    for (int line = 0; line < Frame::kHeight; ++line) {
        Span span = spans[static_cast<std::size_t>(line)];
        // A kept line has an empty span by now but is reported at full width, because its pixels
        // did not come from `lines` further down.
        if (kept_[static_cast<std::size_t>(line)]) {
            span.add(0, kBytesPerLine);
        }
        if (span.empty()) {
            continue;
        }
        const FrameRect rect{span.first * 8, line, (span.end - span.first) * 8, 1};
        if (!move_.composed.empty()) {
            FrameRect& last = move_.composed.back();
            // Grows the last rectangle only when this line touches it and has the same sides, so
            // the list stays in order from top to bottom.
            if (last.x == rect.x && last.width == rect.width && last.y + last.height == line) {
                ++last.height;
                continue;
            }
        }
        move_.composed.push_back(rect);
    }
}

}  // namespace machine
