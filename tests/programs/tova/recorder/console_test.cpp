// TOVA's text console, observed on the machine's text screen and type-ahead.
#include <gtest/gtest.h>

#include <string>

#include "machine/machine.h"
#include "recorder/console.h"
#include "recorder/settings.h"

namespace {

class ConsoleTest : public ::testing::Test {
  protected:
    // settings and console are globals that outlive a test, so both are reset before anything is
    // written; the machine itself is new for each test.
    void SetUp() override {
        tova::reset_settings();
        tova::reset_console_state();
        // As the recorder runs: function-key row and cursor hidden, all 25 rows the program's.
        tova::clear_text_screen();
    }

    // The 80 cells of a row as single bytes, trailing blanks kept.
    std::string row_cells(int row) const {
        std::string bytes;
        for (int column = 0; column < 80; ++column) {
            bytes += static_cast<char>(machine_.text().screen().cell(row, column).code & 0xFF);
        }
        return bytes;
    }
    std::string row_text(int row) const { return machine_.text().row_text(row); }
    int cursor_row() const { return machine_.text().screen().cursor_row(); }
    int cursor_column() const { return machine_.text().screen().cursor_column(); }

    machine::Machine machine_{};
    machine::CurrentMachine bind_{machine_};
};

TEST_F(ConsoleTest, ClearTextScreenHidesTheFunctionKeyRowAndTheCursor) {
    // SetUp has already cleared the screen, so the text is needed to give this second clear
    // something to remove and a moved cursor to bring home.
    tova::put_text("junk");
    tova::clear_text_screen();
    EXPECT_FALSE(machine_.text().screen().function_key_row_shown());
    EXPECT_FALSE(machine_.text().screen().cursor_shown());
    EXPECT_EQ(row_text(0), "");
    EXPECT_EQ(cursor_row(), 0);
    EXPECT_EQ(cursor_column(), 0);
}

struct LocateCase {
    std::uint8_t row;
    std::uint8_t column;
};

class Locate : public ConsoleTest, public ::testing::WithParamInterface<LocateCase> {};

// ESC "=" with row + 0x20 and column + 0x20 puts the cursor there and writes no cell.
TEST_P(Locate, PutsTheCursorAndWritesNothing) {
    const LocateCase c = GetParam();
    tova::locate(c.row, c.column);
    EXPECT_EQ(cursor_row(), c.row);
    EXPECT_EQ(cursor_column(), c.column);
    // Twenty-five bare line ends mean 25 empty rows: no byte of the escape sequence was shown as a
    // character. For {0, 79} its two position bytes are 0x20 and 0x6F.
    EXPECT_EQ(machine_.text().text_dump(), std::string(25, '\n'));
    tova::put_char('Z');
    EXPECT_EQ(row_cells(c.row)[c.column], 'Z');
}

INSTANTIATE_TEST_SUITE_P(Cases, Locate,
                         ::testing::Values(LocateCase{24, 0}, LocateCase{23, 6}, LocateCase{0, 79},
                                           LocateCase{12, 40}));

struct DecimalCase {
    std::uint16_t value;
    const char* text;
    std::uint16_t digits;
};

class PutDecimal : public ConsoleTest, public ::testing::WithParamInterface<DecimalCase> {};

TEST_P(PutDecimal, WritesTheDigitsWithoutLeadingZerosAndCountsThem) {
    const DecimalCase c = GetParam();
    EXPECT_EQ(tova::put_decimal(c.value), c.digits);
    EXPECT_EQ(row_text(0), c.text);
    EXPECT_EQ(cursor_column(), c.digits);
}

// 0 must still give one digit, the zeros inside 100 and 10000 must survive the dropping of leading
// ones, and 65535 is the largest 16-bit value.
INSTANTIATE_TEST_SUITE_P(Cases, PutDecimal,
                         ::testing::Values(DecimalCase{0, "0", 1}, DecimalCase{7, "7", 1},
                                           DecimalCase{100, "100", 3},
                                           DecimalCase{10000, "10000", 5},
                                           DecimalCase{65535, "65535", 5}));

TEST_F(ConsoleTest, HexDigitsAreUpperCaseAndTheWordKeepsItsLeadingZeros) {
    tova::put_hex_word(0x00D0);
    tova::put_char(' ');
    tova::put_hex_digit(13);
    tova::put_hex_digit(0x1F);  // only the low 4 bits
    tova::put_char(' ');
    tova::put_hex_word(0xBEEF);
    EXPECT_EQ(row_text(0), "00D0 DF BEEF");
}

TEST_F(ConsoleTest, SpacesNewLineAndEraseToEndOfLine) {
    tova::put_text("ab");
    tova::put_spaces(0);
    tova::put_spaces(3);
    tova::put_text("cdefgh");
    tova::new_line();
    EXPECT_EQ(cursor_row(), 1);
    EXPECT_EQ(cursor_column(), 0);
    // Row 0 holds a and b in columns 0 and 1, blanks in 2 to 4 and c in 5, so column 7 is the e.
    // The erase includes the cursor's own cell.
    tova::locate(0, 7);
    tova::erase_to_eol();
    EXPECT_EQ(row_text(0), "ab   cd");
}

TEST_F(ConsoleTest, TextGoesOutByteByByteIncludingShiftJis) {
    // The second byte of the first kanji is 0x5C, a backslash when it stands alone, so it has to
    // go out unchanged right behind its lead byte.
    tova::put_text("\xcd\xdf\xb0\xbd: \x95\x5c\x8e\xa6");  // half-width katakana, then two kanji
    EXPECT_EQ(row_text(0), "ﾍﾟｰｽ: 表示");
}

// Six characters for a channel that is on, the same width as the blanks for one that is off, so
// the speed keeps its columns. The channel number must be a single digit.
std::string status_field(int channel, char range) {
    return std::string("ch") + static_cast<char>('0' + channel) + "=" + range + " ";
}

TEST_F(ConsoleTest, StatusLineWithTheDefaults) {
    tova::show_status_line();
    std::string expected = "scale:";
    for (int n = 1; n <= 8; ++n) {
        expected += status_field(n, '3');
    }
    expected += "   speed=10";
    EXPECT_EQ(row_text(23), expected);
    EXPECT_EQ(cursor_row(), 24);
    EXPECT_EQ(cursor_column(), 0);
}

TEST_F(ConsoleTest, StatusLineWithAllChannelsOff) {
    tova::settings.enable_mask.store(0x00);
    tova::show_status_line();
    EXPECT_EQ(row_text(23), "scale:" + std::string(48, ' ') + "   speed=10");
}

TEST_F(ConsoleTest, StatusLineOverwritesColumns0To68AndLeavesTheRestAlone) {
    tova::locate(23, 0);
    tova::put_text(std::string(79, '#').c_str());
    tova::settings.enable_mask.store(0x5A);  // channels 2, 4, 5, 7
    tova::settings.channel_range[1] = 0;
    tova::settings.channel_range[6] = 0x1A;  // damaged: shown as its low 4 bits
    // The long number is drawn first so that the shorter one has to blank its leftover digits. The
    // label and eight fields take columns 0 to 53 and the speed part 15 more, up to 68; the ten #
    // behind it are columns 69 to 78, and 79 was not filled.
    tova::settings.speed_index = 35;
    tova::show_status_line();
    tova::settings.speed_index = 0;
    tova::show_status_line();

    const std::string six(6, ' ');
    const std::string expected =
        "scale:" + six + status_field(2, '0') + six + status_field(4, '3') + status_field(5, '3') +
        six + status_field(7, 'A') + six + "   speed=1     " + std::string(10, '#') + " ";
    EXPECT_EQ(row_cells(23), expected);
}

TEST_F(ConsoleTest, StatusLineSpeed60000KeepsOneSpace) {
    tova::settings.speed_index = 35;
    tova::show_status_line();
    EXPECT_EQ(row_cells(23).substr(54, 15), "   speed=60000 ");
}

TEST_F(ConsoleTest, ToUpperChangesOnlyTheSmallLetters) {
    struct Case {
        std::uint8_t in;
        std::uint8_t out;
    };
    // The characters next to both letter ranges catch a limit that is off by one. 0xE1 is 'a' with
    // bit 7 set and lies 0x20 above 0xC1, so it catches a test that ignores the top bit or has no
    // upper limit.
    const Case cases[] = {{'a', 'A'},   {'z', 'Z'},   {'q', 'Q'},   {'A', 'A'},   {'@', '@'},
                          {'[', '['},   {'`', '`'},   {'{', '{'},   {'0', '0'},   {0x03, 0x03},
                          {0x1B, 0x1B}, {0xA1, 0xA1}, {0xC1, 0xC1}, {0xDF, 0xDF}, {0xE1, 0xE1}};
    for (const Case& c : cases) {
        EXPECT_EQ(tova::to_upper(c.in), c.out) << "byte " << int{c.in};
    }
}

TEST_F(ConsoleTest, PollKeyNeverWaitsAndTakesOneKeyAtATime) {
    EXPECT_FALSE(tova::poll_key());
    machine_.text().press_byte('x');
    machine_.text().press_byte('y');
    // poll_key() moves x from the type-ahead into pending_key and leaves y behind. get_key() hands
    // out the held key first and clears it to 0, then goes to the type-ahead for y.
    EXPECT_TRUE(tova::poll_key());
    EXPECT_EQ(tova::console.pending_key, 'x');
    EXPECT_EQ(machine_.text().type_ahead_length(), 1U);
    EXPECT_EQ(tova::get_key(), 'x');
    EXPECT_EQ(tova::console.pending_key, 0);
    EXPECT_EQ(tova::get_key(), 'y');
    EXPECT_EQ(machine_.text().type_ahead_length(), 0U);
}

TEST_F(ConsoleTest, KeyByteZeroIsLostAndTheNextKeyHandedOut) {
    machine_.text().press_byte(0x00);
    machine_.text().press_byte('p');
    // pending_key uses 0 for no key held, so the byte taken here looks like none; get_key() then
    // reads on, and would wait if p were not there.
    EXPECT_TRUE(tova::poll_key());  // reported, but cannot be held
    EXPECT_EQ(tova::console.pending_key, 0);
    EXPECT_EQ(tova::get_key(), 'p');
    EXPECT_EQ(machine_.text().type_ahead_length(), 0U);
}

TEST_F(ConsoleTest, GetKeyWaitsForAKeyThatComesLater) {
    const machine::MachineTime start = machine_.now();
    // get_key() does not return until a key comes, so the press is scheduled on the simulated
    // clock, which runs on during the wait.
    const auto event = machine_.scheduler().add_event(
        "late key", [this](machine::MachineTime) { machine_.text().press_byte('k'); });
    machine_.scheduler().schedule(event, start + machine::milliseconds(30));
    EXPECT_EQ(tova::get_key(), 'k');
    EXPECT_GE(machine_.now() - start, machine::milliseconds(30));
}

TEST_F(ConsoleTest, FlushKeysDropsTheTypeAhead) {
    machine_.text().press_byte('1');
    machine_.text().press_byte('2');
    tova::flush_keys();
    EXPECT_EQ(machine_.text().type_ahead_length(), 0U);
    EXPECT_FALSE(tova::poll_key());
}

}  // namespace
