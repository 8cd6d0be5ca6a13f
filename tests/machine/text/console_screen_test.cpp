// The console's output side: bytes in, text rows, cells and the cursor out.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "machine/machine.h"
#include "machine/text/shift_jis.h"
#include "support/test_machine.h"

namespace machine {
namespace {

using test_support::without_board;

// Turns the UTF-8 of this source into the bytes the console takes. ASCII and control bytes pass
// unchanged, so a whole string with escape sequences can go through it. Expected rows stay UTF-8,
// as row_text returns them.
std::string cp932(std::string_view utf8) {
    return sjis::utf8_to_cp932(utf8).value();
}

// Rows and columns count from 0, and the cursor is where it stands after the last byte. The name
// also becomes the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct ScreenCase {
    const char* name;
    std::string bytes;
    std::map<int, std::string> rows;  // every other row is expected empty
    int cursor_row;
    int cursor_column;
    bool key_row_shown = false;
};

class ConsoleScreenTable : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(ConsoleScreenTable, BytesGiveRowsAndCursor) {
    const ScreenCase& c = GetParam();
    Machine machine(without_board());
    // The key row is shown on a new machine, so this has to come before the output: where
    // scrolling stops depends on it.
    machine.text().screen().set_function_key_row_shown(c.key_row_shown);
    machine.text().output(c.bytes);
    // With the key row shown, row 24 reads as key labels and is left out of the comparison. Text
    // can still be placed there, but a line feed from it scrolls the rows above and puts the
    // cursor on row 23, as lf_on_covered_row_24 expects.
    const int last_row = c.key_row_shown ? 23 : 24;
    for (int r = 0; r <= last_row; ++r) {
        const auto it = c.rows.find(r);
        // row_text leaves out blanks at the end of a row, so an untouched row compares equal to an
        // empty string.
        EXPECT_EQ(machine.text().row_text(r), it == c.rows.end() ? "" : it->second) << "row " << r;
    }
    EXPECT_EQ(machine.text().screen().cursor_row(), c.cursor_row);
    EXPECT_EQ(machine.text().screen().cursor_column(), c.cursor_column);
}

// One full row and one a cell short of it, for the cases at the right edge. After 80 characters
// the cursor stays in column 79, and only the next character wraps. A double-byte character that
// finds one cell left moves to the next row whole.
const std::string k80(80, 'a');
const std::string k79(79, 'a');

// ESC = takes row and column as bytes offset by 0x20: 0x37 0x26 is row 23, column 6. The CSI form
// counts from 1, so 25;61 is row 24, column 60, and the Q written there leaves the cursor at 61.
// Both forms clamp to the screen. Some literals are split because a hex escape takes in every hex
// digit that follows: "\x1AE" would be one character, not 0x1A and an E.
INSTANTIATE_TEST_SUITE_P(
    Sequences, ConsoleScreenTable,
    ::testing::Values(
        ScreenCase{"plain", "AB", {{0, "AB"}}, 0, 2},
        ScreenCase{"cr_lf", "A\r\nB", {{0, "A"}, {1, "B"}}, 1, 1},
        ScreenCase{"lone_lf_keeps_column", "AB\nC", {{0, "AB"}, {1, "  C"}}, 1, 3},
        ScreenCase{"cr_lf_then_lf_leaves_empty_row", "A\r\n\nB", {{0, "A"}, {2, "B"}}, 2, 1},
        ScreenCase{"backspace", "AB\bC", {{0, "AC"}}, 0, 2},
        ScreenCase{"backspace_at_column_0", "\bA", {{0, "A"}}, 0, 1},
        ScreenCase{"tab", "A\tB", {{0, "A       B"}}, 0, 9},
        ScreenCase{"locate_row_24", "\x1B=\x38\x20X", {{24, "X"}}, 24, 1},
        ScreenCase{"locate_row_23_col_6", "\x1B=\x37\x26Y", {{23, "      Y"}}, 23, 7},
        ScreenCase{
            "locate_clamped_high", "\x1B=\x7F\x7FZ", {{24, std::string(79, ' ') + "Z"}}, 24, 79},
        ScreenCase{"locate_clamped_low", "AB\x1B=\x10\x10Z", {{0, "ZB"}}, 0, 1},
        ScreenCase{"csi_position", "\x1B[25;61HQ", {{24, std::string(60, ' ') + "Q"}}, 24, 61},
        ScreenCase{"csi_home_default", "AB\x1B[HC", {{0, "CB"}}, 0, 1},
        ScreenCase{"csi_missing_row", "\x1B[;5HQ", {{0, "    Q"}}, 0, 5},
        ScreenCase{"csi_f_row_only", "\x1B[3fQ", {{2, "Q"}}, 2, 1},
        ScreenCase{"csi_zero_counts_as_one", "\x1B[0;0HQ", {{0, "Q"}}, 0, 1},
        ScreenCase{"csi_clamped", "\x1B[99;99HQ", {{24, std::string(79, ' ') + "Q"}}, 24, 79},
        ScreenCase{"erase_to_eol_0K", "ABCDEF\x1B[1;3H\x1B[0K", {{0, "AB"}}, 0, 2},
        ScreenCase{"erase_to_eol_K", "ABCDEF\x1B[1;3H\x1B[K", {{0, "AB"}}, 0, 2},
        ScreenCase{"erase_from_start_1K", "ABCDEF\x1B[1;3H\x1B[1K", {{0, "   DEF"}}, 0, 2},
        ScreenCase{"erase_line_2K", "ABCDEF\r\nG\x1B[1;3H\x1B[2K", {{1, "G"}}, 0, 2},
        ScreenCase{"clear_esc_star", "AB\r\nCD\x1B*E", {{0, "E"}}, 0, 1},
        ScreenCase{"clear_1a",
                   "AB\r\nCD\x1A"
                   "E",
                   {{0, "E"}},
                   0,
                   1},
        ScreenCase{"home_1e",
                   "AB\r\nCD\x1E"
                   "E",
                   {{0, "EB"}, {1, "CD"}},
                   0,
                   1},
        ScreenCase{"unknown_csi_ignored", "A\x1B[2JB\x1B[31mC", {{0, "ABC"}}, 0, 3},
        ScreenCase{"unknown_private_ignored", "A\x1B[>3hB\x1B[>1;5lC", {{0, "ABC"}}, 0, 3},
        ScreenCase{"charset_selection_ignored", "A\x1B)3B", {{0, "AB"}}, 0, 2},
        ScreenCase{"two_byte_escape_ignored", "A\x1BxB", {{0, "AB"}}, 0, 2},
        ScreenCase{"control_code_ends_csi", "A\x1B[1\rB", {{0, "B"}}, 0, 1},
        ScreenCase{"other_controls_ignored",
                   "A\x07\x01\x7F"
                   "B",
                   {{0, "AB"}},
                   0,
                   2},
        ScreenCase{"double_byte", cp932("あ漢"), {{0, "あ漢"}}, 0, 4},
        ScreenCase{"half_width_kana", cp932("ｱｲﾟ"), {{0, "ｱｲﾟ"}}, 0, 3},
        ScreenCase{"mixed", cp932("注意:A/Dｺﾝﾊﾞｰﾀ"), {{0, "注意:A/Dｺﾝﾊﾞｰﾀ"}}, 0, 14},
        ScreenCase{"lead_without_trail_dropped", "X\x82\x1B[1;5HY", {{0, "X   Y"}}, 0, 5},
        ScreenCase{"orphan_right_half_blank", cp932("あC") + "\x1B[1;1HB", {{0, "B C"}}, 0, 1},
        ScreenCase{"left_half_kept", cp932("あ") + "\x1B[1;2HD", {{0, "あD"}}, 0, 2},
        ScreenCase{"wrap_at_80", k80 + "b", {{0, k80}, {1, "b"}}, 1, 1},
        ScreenCase{"full_row_then_cr_lf", k80 + "\r\nb", {{0, k80}, {1, "b"}}, 1, 1},
        ScreenCase{"last_cell_holds_cursor", k80, {{0, k80}}, 0, 79},
        ScreenCase{"double_byte_at_79_wraps", k79 + cp932("あ"), {{0, k79}, {1, "あ"}}, 1, 2},
        ScreenCase{"bottom_right_does_not_scroll", "\x1B=\x38\x20" + k80, {{24, k80}}, 24, 79},
        ScreenCase{"scroll_all_rows_when_hidden",
                   "TOP\x1B=\x38\x20"
                   "END\n",
                   {{23, "END"}},
                   24,
                   3},
        ScreenCase{"scroll_stops_above_key_row",
                   "TOP\r\nNEXT\x1B=\x37\x20"
                   "BOTTOM\n",
                   {{0, "NEXT"}, {22, "BOTTOM"}},
                   23,
                   6,
                   true},
        ScreenCase{"lf_on_covered_row_24", "TOP\x1B=\x38\x20X\n", {}, 23, 1, true},
        ScreenCase{"closing_text",
                   cp932("AB\x1B*\x1B[>1l\x1B[>5lﾌﾟﾛｸﾞﾗﾑを終了しました"),
                   {{0, "ﾌﾟﾛｸﾞﾗﾑを終了しました"}},
                   0,
                   21,
                   true}),
    [](const ::testing::TestParamInfo<ScreenCase>& case_info) {
        return std::string(case_info.param.name);
    });

TEST(ConsoleScreen, DoubleByteCellsHoldTheJisCodeWithARightHalfMarker) {
    Machine machine(without_board());
    machine.text().output(cp932("あ"));  // Shift-JIS 82A0, JIS 2422
    const text::ConsoleScreen& screen = machine.text().screen();
    // The cell holds the JIS bytes swapped, with 0x20 taken off the first: 24 22 becomes 0x22
    // above 0x04. The right half repeats the code with bit 7 of the low byte set, 0x04 | 0x80 =
    // 0x84.
    EXPECT_EQ(screen.cell(0, 0).code, 0x2204);
    EXPECT_EQ(screen.cell(0, 1).code, 0x2284);
    EXPECT_EQ(screen.cell(0, 0).attribute, 0xE1);
    // The same words at A000:0000 and A200:0000.
    EXPECT_EQ(machine.memory().read_word(Memory::kTextCodes + 2), 0x2284);
    // Codes are words, so the second cell's code was read 2 bytes in; the attribute of the first
    // cell is at the very start of its own area.
    EXPECT_EQ(machine.memory().read_byte(Memory::kTextAttributes), 0xE1);
}

TEST(ConsoleScreen, ShiftJisAndJisConvertBothWays) {
    struct Pair {
        std::uint8_t lead, trail, jis1, jis2;
    };
    // The pairs sit where the conversion changes course. A lead byte covers two JIS rows, and
    // trail bytes from 0x9F on belong to the second: 0x88 is 7 leads after 0x81, so its rows are
    // 0x21 + 14 = 0x2F and 0x30, and 88 9F is 30 21. Leads jump from 0x9F to 0xE0 while the JIS
    // rows run on from 0x5E to 0x5F. The last pair goes past row 0x7E, the end of plain JIS, and
    // must still come back unchanged.
    for (const Pair p :
         {Pair{0x81, 0x40, 0x21, 0x21}, Pair{0x82, 0xA0, 0x24, 0x22}, Pair{0x88, 0x9F, 0x30, 0x21},
          Pair{0x9F, 0xFC, 0x5E, 0x7E}, Pair{0xE0, 0x40, 0x5F, 0x21}, Pair{0xEA, 0xA4, 0x74, 0x26},
          Pair{0xFC, 0x4B, 0x97, 0x2C}}) {
        const sjis::JisCode jis = sjis::to_jis(p.lead, p.trail);
        EXPECT_EQ(jis, (sjis::JisCode{p.jis1, p.jis2})) << std::hex << int{p.lead} << int{p.trail};
        EXPECT_EQ(sjis::from_jis(jis), (sjis::SjisPair{p.lead, p.trail}));
    }
}

// The sense is inverted: h hides and l shows, with >1 for the key row and >5 for the cursor. The
// two are switched back one at a time to prove that neither touches the other.
TEST(ConsoleScreen, KeyRowAndCursorSwitches) {
    Machine machine(without_board());
    const text::ConsoleScreen& screen = machine.text().screen();
    EXPECT_TRUE(screen.function_key_row_shown());
    EXPECT_TRUE(screen.cursor_shown());
    machine.text().output("\x1B[>1h\x1B[>5h");
    EXPECT_FALSE(screen.function_key_row_shown());
    EXPECT_FALSE(screen.cursor_shown());
    machine.text().output("\x1B[>1l");
    EXPECT_TRUE(screen.function_key_row_shown());
    EXPECT_FALSE(screen.cursor_shown());
    machine.text().output("\x1B[>5l");
    EXPECT_TRUE(screen.cursor_shown());
}

// Text sent to row 24 under the key row is kept, not dropped. While the labels cover it row_text
// gives the labels, here up to the "C1" of F1; once they are hidden the stored text appears.
TEST(ConsoleScreen, KeyRowCoversRow24AndUncoversItWhenHidden) {
    Machine machine(without_board());
    machine.text().output("\x1B=\x38\x20MESSAGE");
    EXPECT_EQ(machine.text().row_text(24).substr(0, 7), "     C1");
    machine.text().output("\x1B[>1h");
    EXPECT_EQ(machine.text().row_text(24), "MESSAGE");
}

TEST(ConsoleScreen, DumpHasTwentyFiveLines) {
    Machine machine(without_board());
    // The key row is hidden first, or its labels would fill the last line. The two blanks after
    // the kanji are written to the screen but must not show up in the dump.
    machine.text().output("\x1B[>1h" + cp932("A漢") + "  \r\n\r\nB");
    std::string expected = "A漢\n\nB\n";
    // Rows 3 to 24 add 22 line ends to the three above: empty rows at the bottom are kept, so the
    // dump is 25 lines whatever is on the screen.
    for (int r = 3; r < 25; ++r) {
        expected += '\n';
    }
    EXPECT_EQ(machine.text().text_dump(), expected);
}

}  // namespace
}  // namespace machine
