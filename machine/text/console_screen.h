// The console's output side: bytes written through INT 29h, INT 21h function 06h and DOS handle 1
// become characters in the text VRAM, with the cursor, the PC-98 console's escape sequences and
// Shift-JIS double-byte characters.
//
//   CR, LF, BS, TAB      column 0; next row (scrolling); one column left; next multiple of 8
//   0x1A, ESC "*"        clear all 25 rows, cursor home;  0x1E: cursor home
//   ESC "=" r c          cursor to row r - 0x20, column c - 0x20, clamped to the screen
//   ESC "[" r ";" c "H"  (or "f") 1-based, a missing or 0 number counts as 1, clamped
//   ESC "[" n "K"        0 (or none): cursor to end of line; 1: start of line to cursor; 2: line
//   ESC "[>1h" / "[>1l"  hide / show the function-key row; ESC "[>5h" / "[>5l": hide / show cursor
// Other sequences are read to their end and ignored; other control codes and DEL (0x7F) are
// ignored.
//
// Choices of this console:
// - Writing the last column leaves the cursor there with a wrap pending; the next character goes to
//   the start of the next row. A full 80-column row followed by CR LF thus leaves no empty row, and
//   filling the bottom-right cell does not scroll the screen.
// - While the function-key row is shown, LF scrolls rows 0..23 and the row shows the labels over
//   row 24 of the VRAM; the cursor may still be put on row 24, and what is written there is kept in
//   the VRAM and appears when the row is hidden (an LF there scrolls rows 0..23 and leaves the
//   cursor on row 23). While it is hidden, LF scrolls all 25 rows.
// - A double-byte character that would start in column 79 goes to the start of the next row.
// - A lead byte not followed by a trail byte is dropped and the byte after it taken on its own.
#pragma once

#include <array>
#include <cstdint>

#include "machine/memory.h"
#include "machine/text/text_cell.h"

namespace machine::text {

class ConsoleScreen {
  public:
    void attach(Memory& memory) { memory_ = &memory; }
    // Power-on: blank screen, cursor home and shown, function-key row shown.
    void reset();

    void put(std::uint8_t byte);

    [[nodiscard]] int cursor_row() const { return row_; }
    [[nodiscard]] int cursor_column() const { return column_; }
    [[nodiscard]] bool wrap_pending() const { return wrap_pending_; }
    [[nodiscard]] bool cursor_shown() const { return cursor_shown_; }
    [[nodiscard]] bool function_key_row_shown() const { return function_key_row_shown_; }
    void set_function_key_row_shown(bool shown) { function_key_row_shown_ = shown; }
    void set_cursor_shown(bool shown) { cursor_shown_ = shown; }

    [[nodiscard]] Cell cell(int row, int column) const;
    void set_cell(int row, int column, Cell cell);

  private:
    enum class Parse : std::uint8_t { text, escape, locate_row, locate_column, csi, skip_one };

    void put_text_byte(std::uint8_t byte);
    void put_cells(std::uint16_t left, std::uint16_t right, int width);
    void escape_byte(std::uint8_t byte);
    void csi_byte(std::uint8_t byte);
    void csi_final(std::uint8_t final_byte);
    void line_feed();
    void clear_screen();
    void erase(int row, int from, int to);
    [[nodiscard]] int scroll_bottom() const;
    void move_to(int row, int column);

    Memory* memory_ = nullptr;
    int row_ = 0;
    int column_ = 0;
    bool wrap_pending_ = false;
    bool cursor_shown_ = true;
    bool function_key_row_shown_ = true;

    Parse parse_ = Parse::text;
    std::uint8_t lead_byte_ = 0;  // a Shift-JIS lead byte waiting for its trail, 0 when none
    int locate_row_ = 0;
    static constexpr int kMaxParameters = 8;
    std::array<int, kMaxParameters> parameters_{};
    int parameter_count_ = 0;
    bool parameter_started_ = false;
    bool private_marker_ = false;
};

}  // namespace machine::text
