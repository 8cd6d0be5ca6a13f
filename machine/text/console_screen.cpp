/*
 * Turns a console byte stream into character cells in text memory, one byte per call to put(). A
 * sequence may be spread over many calls, so parse_ remembers what the next byte means, and
 * lead_byte_ holds the first half of a Shift-JIS character while parse_ is in its text state. Text
 * goes through put_cells(), which wraps and scrolls; escape sequences move the cursor, erase cells
 * or switch display flags. The cells live only in memory_, which must be set before reset()
 * because that clears the screen through it.
 */
#include "machine/text/console_screen.h"

#include <algorithm>

namespace machine::text {

namespace {
constexpr std::uint8_t kEsc = 0x1B;
constexpr int kParameterLimit = 9999;
}  // namespace

// The locate row and the CSI parameters need no reset, since each is set anew before it is read.
void ConsoleScreen::reset() {
    row_ = 0;
    column_ = 0;
    wrap_pending_ = false;
    cursor_shown_ = true;
    function_key_row_shown_ = true;
    parse_ = Parse::text;
    lead_byte_ = 0;
    clear_screen();
}

Cell ConsoleScreen::cell(int row, int column) const {
    const std::uint32_t offset = cell_offset(row, column);
    const std::uint8_t* code = memory_->raw(Memory::kTextCodes + offset);
    const std::uint8_t* attribute = memory_->raw(Memory::kTextAttributes + offset);
    return Cell{static_cast<std::uint16_t>(code[0] | code[1] << 8), attribute[0]};
}

// Stores the code low byte first, as cell() reads it back, and zeroes the byte after the
// attribute.
void ConsoleScreen::set_cell(int row, int column, Cell cell) {
    const std::uint32_t offset = cell_offset(row, column);
    std::uint8_t* code = memory_->raw(Memory::kTextCodes + offset);
    std::uint8_t* attribute = memory_->raw(Memory::kTextAttributes + offset);
    code[0] = static_cast<std::uint8_t>(cell.code);
    code[1] = static_cast<std::uint8_t>(cell.code >> 8);
    attribute[0] = cell.attribute;
    attribute[1] = 0;
}

// The last row that scrolls. While the function-key row is shown, scrolling stops one row above
// it.
int ConsoleScreen::scroll_bottom() const {
    return function_key_row_shown_ ? kFunctionKeyRow - 1 : kRows - 1;
}

// Callers may pass positions off the screen and rely on the clamp. Rows are limited to the screen,
// not to scroll_bottom(), so the cursor can be put on the function-key row.
void ConsoleScreen::move_to(int row, int column) {
    row_ = std::clamp(row, 0, kRows - 1);
    column_ = std::clamp(column, 0, kColumns - 1);
    wrap_pending_ = false;
}

void ConsoleScreen::put(std::uint8_t byte) {
    // Most bytes are printable ASCII in the middle of a line (never a Shift-JIS lead byte): the
    // cell and one column on, what put_cells does for them.
    if (parse_ == Parse::text && lead_byte_ == 0 && byte >= 0x20 && byte < 0x7F && !wrap_pending_ &&
        column_ < kColumns - 1) [[likely]] {
        set_cell(row_, column_, Cell{byte, kDefaultAttribute});
        // The last column is left to put_cells(), because a character there must set wrap_pending_
        // instead of moving on.
        ++column_;
        return;
    }
    switch (parse_) {
        case Parse::text:
            put_text_byte(byte);
            return;
        case Parse::escape:
            escape_byte(byte);
            return;
        case Parse::locate_row:
            // Both locate bytes carry an offset of 0x20: ESC = 0x25 0x2A goes to row 5, column 10,
            // counted from 0. Smaller bytes give negative numbers, which move_to() clamps to 0.
            locate_row_ = byte - 0x20;
            parse_ = Parse::locate_column;
            return;
        case Parse::locate_column:
            parse_ = Parse::text;
            move_to(locate_row_, byte - 0x20);
            return;
        case Parse::csi:
            csi_byte(byte);
            return;
        case Parse::skip_one:
            parse_ = Parse::text;
            return;
    }
}

void ConsoleScreen::put_text_byte(std::uint8_t byte) {
    if (lead_byte_ != 0) {
        const std::uint8_t lead = lead_byte_;
        lead_byte_ = 0;
        // If the byte cannot be a trail byte, the stored lead is dropped without a mark and the
        // byte is handled below on its own.
        if (sjis::is_trail(byte)) {
            const sjis::JisCode jis = sjis::to_jis(lead, byte);
            put_cells(left_half(jis), right_half(jis), 2);
            return;
        }
    }
    if (byte < 0x20 || byte == 0x7F) {
        switch (byte) {
            case 0x0D:
                move_to(row_, 0);
                break;
            case 0x0A:
                // Without this, a line feed after a full line would be followed by a second one at
                // the next character. The column stays.
                wrap_pending_ = false;
                line_feed();
                break;
            case 0x08:
                move_to(row_, column_ - 1);
                break;
            case 0x09:
                // Goes to the next multiple of 8: column 10 goes to 16, and so does column 8. The
                // clamp stops it at the last column.
                move_to(row_, (column_ / 8 + 1) * 8);
                break;
            case 0x1A:
                clear_screen();
                move_to(0, 0);
                break;
            case 0x1E:
                move_to(0, 0);
                break;
            case kEsc:
                parse_ = Parse::escape;
                break;
            default:
                break;
        }
        return;
    }
    if (sjis::is_lead(byte)) {
        lead_byte_ = byte;
        return;
    }
    put_cells(byte, 0, 1);
}

void ConsoleScreen::put_cells(std::uint16_t left, std::uint16_t right, int width) {
    // The wrap happens only when another character arrives, so filling the last cell of the bottom
    // row does not scroll by itself. A two-cell character that would start in the last column
    // wraps early, as its halves must share a row.
    if (wrap_pending_ || column_ + width > kColumns) {
        wrap_pending_ = false;
        column_ = 0;
        line_feed();
    }
    const std::uint8_t attribute = kDefaultAttribute;
    set_cell(row_, column_, Cell{left, attribute});
    if (width == 2) {
        set_cell(row_, column_ + 1, Cell{right, attribute});
    }
    column_ += width;
    if (column_ >= kColumns) {
        column_ = kColumns - 1;
        wrap_pending_ = true;
    }
}

void ConsoleScreen::line_feed() {
    const int bottom = scroll_bottom();
    if (row_ < bottom) {
        ++row_;
        return;
    }
    // At (or, with the function-key row shown, below) the bottom of the scrolling rows.
    for (int r = 0; r < bottom; ++r) {
        // Rows are copied from the top down, so each is read before it is overwritten; row 0 is
        // lost.
        for (int c = 0; c < kColumns; ++c) {
            set_cell(r, c, cell(r + 1, c));
        }
    }
    erase(bottom, 0, kColumns - 1);
    // This also pulls a cursor that stood below the scrolling rows back up into them.
    row_ = bottom;
}

// Clears the function-key row too and leaves the cursor alone; callers that want it home move it
// themselves.
void ConsoleScreen::clear_screen() {
    for (int r = 0; r < kRows; ++r) {
        erase(r, 0, kColumns - 1);
    }
}

void ConsoleScreen::erase(int row, int from, int to) {
    for (int c = from; c <= to; ++c) {
        set_cell(row, c, Cell{});
    }
}

void ConsoleScreen::escape_byte(std::uint8_t byte) {
    // Set first, so that a sequence ends here unless a case below asks for more bytes.
    parse_ = Parse::text;
    switch (byte) {
        case '=':
            parse_ = Parse::locate_row;
            return;
        case '*':
            clear_screen();
            move_to(0, 0);
            return;
        case '[':
            parse_ = Parse::csi;
            // Parameters that are left out must read as 0, which csi_final() takes as the default.
            parameters_.fill(0);
            parameter_count_ = 0;
            parameter_started_ = false;
            private_marker_ = false;
            return;
        case '(':
        case ')':
            // Character set selections carry one more byte.
            parse_ = Parse::skip_one;
            return;
        default:
            return;  // a two-byte sequence of no effect here
    }
}

void ConsoleScreen::csi_byte(std::uint8_t byte) {
    if (byte >= '0' && byte <= '9') {
        // The first digit of a number claims its slot. In "5;10H" the 5 fills slot 0, the
        // semicolon ends it, and 10 fills slot 1, so the cursor goes to row 4, column 9, counted
        // from 0.
        if (!parameter_started_) {
            parameter_started_ = true;
            if (parameter_count_ < kMaxParameters) {
                ++parameter_count_;
            }
        }
        int& p = parameters_[static_cast<std::size_t>(parameter_count_ - 1)];
        // The limit keeps a long run of digits from overflowing the int.
        p = std::min(p * 10 + (byte - '0'), kParameterLimit);
        return;
    }
    if (byte == ';') {
        if (!parameter_started_ && parameter_count_ < kMaxParameters) {
            ++parameter_count_;  // an empty number
        }
        parameter_started_ = false;
        return;
    }
    if (byte == '>' || byte == '?') {
        private_marker_ = true;
        return;
    }
    if (byte >= 0x20 && byte <= 0x3F) {
        return;  // other parameter and intermediate bytes
    }
    // Must come before the calls below: an ESC inside a sequence reaches put_text_byte(), which
    // sets parse_ to start a new one.
    parse_ = Parse::text;
    if (byte >= 0x40 && byte <= 0x7E) {
        csi_final(byte);
        return;
    }
    // A control code ends the sequence unfinished and is taken on its own.
    put_text_byte(byte);
}

void ConsoleScreen::csi_final(std::uint8_t final_byte) {
    const int first = parameters_[0];
    if (private_marker_) {
        if (final_byte != 'h' && final_byte != 'l') {
            return;
        }
        const bool set = final_byte == 'h';
        if (parameter_count_ == 1 && first == 1) {
            // "h" hides the row and "l" shows it. Only the flag changes here, and with it the
            // result of scroll_bottom(); no cell is touched.
            function_key_row_shown_ = !set;
        } else if (parameter_count_ == 1 && first == 5) {
            cursor_shown_ = !set;
        }
        return;
    }
    switch (final_byte) {
        case 'H':
        case 'f': {
            // Positions count from 1, and a missing or zero parameter means 1, so a plain "H" goes
            // to the top left.
            const int row = std::max(parameters_[0], 1);
            const int column = std::max(parameters_[1], 1);
            move_to(row - 1, column - 1);
            return;
        }
        case 'K':
            if (parameter_count_ > 1) {
                return;
            }
            // The cursor's own cell is erased in all three forms, and the cursor does not move. No
            // parameter acts as 0.
            if (first == 0) {
                erase(row_, column_, kColumns - 1);
            } else if (first == 1) {
                erase(row_, 0, column_);
            } else if (first == 2) {
                erase(row_, 0, kColumns - 1);
            }
            return;
        default:
            return;
    }
}

}  // namespace machine::text
