/*
 * Draws the text screen over a finished picture, one cell at a time. Each cell's code becomes
 * sixteen 8-pixel lines from the Unifont glyphs, its attribute alters those lines and picks a
 * colour, and only set pixels are written to the frame. The cursor goes on last, over the cell it
 * stands in. Nothing is kept between calls, so a caller can redraw part of a row by giving column
 * and line ranges.
 */
#include "machine/text/text_render.h"

#include <algorithm>
#include <array>

#include "machine/machine.h"
#include "machine/text/unifont.h"

namespace machine {

namespace {

using text::Cell;

constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;
// The cursor: the two lowest pixel lines of its cell, steady.
constexpr int kCursorFirstLine = 14;

// The eight text colours at full intensity; the palette does not reach the text.
std::uint32_t text_colour(std::uint8_t attribute) {
    // Bits 5, 6 and 7 switch blue, red and green, so 0xC0 gives 0xFFFF00. With none set the result
    // is black, which is still painted as a colour.
    std::uint32_t rgb = 0;
    if ((attribute & 0x20) != 0) {
        rgb |= 0x0000FF;
    }
    if ((attribute & 0x40) != 0) {
        rgb |= 0xFF0000;
    }
    if ((attribute & 0x80) != 0) {
        rgb |= 0x00FF00;
    }
    return rgb;
}

// The 16 pixel columns of a double-byte character's glyph line; an 8-wide glyph stands centred.
std::uint16_t wide_line(const text::Glyph& glyph, int line) {
    // An 8-wide glyph sits in bits 15-8; moved to bits 11-4, it gives four columns to each half of
    // the character.
    const std::uint16_t bits = glyph.rows[static_cast<std::size_t>(line)];
    return glyph.width == 16 ? bits : static_cast<std::uint16_t>(bits >> 4);
}

// The sixteen glyph lines of one cell, eight pixel columns each, bit 7 leftmost, before the
// attribute. A right half shows the right eight columns of its character.
std::array<std::uint8_t, 16> cell_lines(std::uint16_t code) {
    std::array<std::uint8_t, 16> lines{};
    const std::optional<char32_t> c = text::character_of(code);
    // A code without a character gives blank lines, which underline, vertical line or reverse can
    // still mark.
    if (!c) {
        return lines;
    }
    if (!text::is_double_byte(code)) {
        const text::Glyph& glyph = text::half_width_glyph(*c);
        for (std::size_t line = 0; line < lines.size(); ++line) {
            lines[line] = static_cast<std::uint8_t>(glyph.rows[line] >> 8);
        }
        return lines;
    }
    const text::Glyph& glyph = text::full_width_glyph(*c);
    const bool right = text::is_right_half(code);
    for (int line = 0; line < 16; ++line) {
        const std::uint16_t bits = wide_line(glyph, line);
        lines[static_cast<std::size_t>(line)] = static_cast<std::uint8_t>(right ? bits : bits >> 8);
    }
    return lines;
}

// The order matters: reverse comes last and so inverts the lines too. Glyph bits 0x18 with a
// vertical line become 0x98, and reversed 0x67. A hidden cell starts from blank lines, so reverse
// turns it into a solid block.
void draw_cell(Frame& frame, int row, int column, const Cell& cell, int first_line, int end_line) {
    const std::uint32_t colour = text_colour(cell.attribute);
    const bool visible = (cell.attribute & text::kAttrVisible) != 0;
    const std::array<std::uint8_t, 16> glyph =
        visible ? cell_lines(cell.code) : std::array<std::uint8_t, 16>{};
    for (int line = first_line; line < end_line; ++line) {
        std::uint8_t bits = glyph[static_cast<std::size_t>(line)];
        if ((cell.attribute & text::kAttrUnderline) != 0 && line == kCellHeight - 1) {
            bits = 0xFF;
        }
        if ((cell.attribute & text::kAttrVerticalLine) != 0) {
            bits = static_cast<std::uint8_t>(bits | 0x80);
        }
        if ((cell.attribute & text::kAttrReverse) != 0) {
            bits = static_cast<std::uint8_t>(~bits);
        }
        if (bits == 0) {
            continue;
        }
        const int y = row * kCellHeight + line;
        for (int x = 0; x < kCellWidth; ++x) {
            if ((bits & (0x80 >> x)) != 0) {
                frame.at(column * kCellWidth + x, y) = colour;
            }
        }
    }
}

}  // namespace

void render_text_cells(const Machine& machine, Frame& frame, int row, int first_column,
                       int end_column, int first_line, int end_line) {
    // Lines are clamped because they index the sixteen glyph lines; columns are not, so the caller
    // must keep them within the row.
    first_line = std::max(first_line, 0);
    end_line = std::min(end_line, kCellHeight);
    const TextConsole& console = machine.text();
    const std::array<Cell, text::kColumns> cells = console.shown_row(row);
    for (int column = first_column; column < end_column; ++column) {
        const Cell& cell = cells[static_cast<std::size_t>(column)];
        if (!text::draws_nothing(cell)) {
            draw_cell(frame, row, column, cell, first_line, end_line);
        }
    }
    const text::ConsoleScreen& screen = console.screen();
    const int cursor_column = screen.cursor_column();
    // While row 24 shows the key labels, the cursor standing in the VRAM beneath them is not
    // drawn.
    const bool under_key_row = row == text::kFunctionKeyRow && screen.function_key_row_shown();
    if (screen.cursor_shown() && !under_key_row && screen.cursor_row() == row &&
        cursor_column >= first_column && cursor_column < end_column) {
        const Cell cell = screen.cell(row, cursor_column);
        const std::uint32_t colour = text_colour(cell.attribute);
        for (int line = std::max(kCursorFirstLine, first_line); line < end_line; ++line) {
            for (int x = 0; x < kCellWidth; ++x) {
                frame.at(cursor_column * kCellWidth + x, row * kCellHeight + line) = colour;
            }
        }
    }
}

void render_text_layer(const Machine& machine, Frame& frame) {
    for (int row = 0; row < text::kRows; ++row) {
        render_text_cells(machine, frame, row, 0, text::kColumns);
    }
}

}  // namespace machine
