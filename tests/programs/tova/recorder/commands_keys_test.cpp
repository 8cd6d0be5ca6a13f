// The command keys against the machine: the setting each key steps, its wrap, the text it leaves
// on the message line and whether it redraws the status line.
#include <gtest/gtest.h>

#include "support/expected_help.h"

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "acquisition/acquisition.h"
#include "display/display.h"
#include "gfx/gfx.h"
#include "hardcopy/hardcopy.h"
#include "host/common/machine_adapter.h"
#include "machine/machine.h"
#include "recorder/commands.h"
#include "recorder/console.h"
#include "recorder/settings.h"
#include "recorder/tova.h"

namespace {

using tova::settings;

// Presses keys on the machine model and checks what each one changes: the setting, the message
// line in row 24 and the status line in row 23. A key is put into the keyboard and one pass of the
// main loop handles it; the screen is then read back as text and compared without its trailing
// blanks. Settings and control flags are global, so tests that try many keys reload the program
// state before each one. Most keys are covered by a table of cases, and longer sequences,
// printing, help and mode changes have tests of their own.
std::string rtrim(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) {
        s.pop_back();
    }
    return s;
}

// The recorder as after its start-up, without the sampling interrupt: keys go through the main
// loop's pass (message line emptied, then the dispatcher).
class CommandKeys : public ::testing::Test {
  protected:
    // The machine is bound first because the calls that follow act on the current machine. The
    // final restart draws the status line that later checks look for.
    CommandKeys() : machine_(config()), bind_(machine_) {
        tova::tova_load();
        tova::gfx_start();
        tova::gfx_set_line_pattern(0xFF);
        tova::restart_display();
    }

    static machine::MachineConfig config() {
        machine::MachineConfig c;
        c.board.reset();
        return c;
    }

    // One pass handles one key, so the effects can be checked as soon as this returns.
    void press(std::uint8_t key) {
        host::press_byte(machine_, key);
        tova::main_loop_pass();
    }

    std::vector<std::string> rows() const {
        std::vector<std::string> out;
        std::istringstream in(host::text_dump(machine_));
        for (std::string line; std::getline(in, line);) {
            out.push_back(rtrim(line));
        }
        // Padding to 25 rows gives missing lines an empty text and keeps row() within range for 0
        // to 24.
        out.resize(25);
        return out;
    }
    std::string row(int r) const { return rows()[static_cast<std::size_t>(r)]; }

    // Spoils the status line so that a redraw shows.
    void mark_status_line() {
        // The mark overwrites the first letter of "scale:". The prefix test then fails until the
        // whole line has been written again.
        tova::locate(23, 0);
        tova::put_text("#");
    }
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // Without a mark beforehand it merely says that the status line is present.
    bool status_line_redrawn() const { return row(23).rfind("scale:", 0) == 0; }

    machine::Machine machine_;
    machine::CurrentMachine bind_;
};

// A case prepares the state, presses one key and states the message, the redraw and the setting
// expected afterwards.
struct KeyCase {
    const char* name;
    std::function<void()> before;
    std::uint8_t key;
    const char* message;  // the message line afterwards (UTF-8, trailing spaces dropped)
    bool redraws_status;
    std::function<bool()> after;
};

void sweep_mode() {
    settings.display_mode = 0;
}
void scroll_mode() {
    settings.display_mode = 1;
}

// Cases with an empty preparation start from the loaded defaults, such as range 3 for each
// channel, speed index 8 and cursor colour 15. For ranges and offsets a capital letter steps up
// and a small one down. Colours run from 1 to 15 and wrap past 0, which would be invisible. In the
// enable mask, bit 0 is channel 1 and bit 7 channel 8, so switching channel 1 off leaves 0xFE.
const KeyCase kKeyCases[] = {
    {"q at range 0 wraps to 7", [] { settings.channel_range[0] = 0; }, 'q',
     "Display range : ch1 = 7", true, [] { return settings.channel_range[0] == 7; }},
    {"Q at range 7 wraps to 0", [] { settings.channel_range[0] = 7; }, 'Q',
     "Display range : ch1 = 0", true, [] { return settings.channel_range[0] == 0; }},
    {"E steps channel 3 up", [] {}, 'E', "Display range : ch3 = 4", true,
     [] { return settings.channel_range[2] == 4; }},
    {"i steps channel 8 down", [] {}, 'i', "Display range : ch8 = 2", true,
     [] { return settings.channel_range[7] == 2; }},
    {"a in sweep mode at 0 wraps to 399",
     [] {
         // The mode decides which set of offsets the key steps, so it is fixed here instead of
         // relying on the default.
         sweep_mode();
         settings.sweep_zero[0] = 0;
     },
     'a', "Display offset : ch1 = 399", true, [] { return settings.sweep_zero[0] == 399; }},
    {"A in sweep mode at 399 wraps to 0",
     [] {
         sweep_mode();
         settings.sweep_zero[0] = 399;
     },
     'A', "Display offset : ch1 = 0", true, [] { return settings.sweep_zero[0] == 0; }},
    {"a in scroll mode at 0 wraps to 639",
     [] {
         // In scroll mode the offset runs over 640 positions, in sweep mode over 400, so the same
         // key wraps at a different end.
         scroll_mode();
         settings.scroll_zero[0] = 0;
     },
     'a', "Display offset : ch1 = 639", true, [] { return settings.scroll_zero[0] == 639; }},
    {"A in scroll mode at 639 wraps to 0 and leaves sweep_zero",
     [] {
         // The check afterwards also reads the sweep offset, still at its default of 46, to show
         // that the two sets are kept apart.
         scroll_mode();
         settings.scroll_zero[0] = 639;
     },
     'A', "Display offset : ch1 = 0", true,
     [] { return settings.scroll_zero[0] == 0 && settings.sweep_zero[0] == 46; }},
    {"K steps channel 8 in sweep mode", [] {}, 'K', "Display offset : ch8 = 369", true,
     [] { return settings.sweep_zero[7] == 369 && settings.scroll_zero[7] == 560; }},
    {"dot at index 0 wraps to the slowest", [] { settings.speed_index = 0; }, '.',
     "表示速度設定値 : 60000", true, [] { return settings.speed_index == 35; }},
    {"comma at index 35 wraps to the fastest", [] { settings.speed_index = 35; }, ',',
     "表示速度設定値 : 1", true, [] { return settings.speed_index == 0; }},
    {"dot from the default", [] {}, '.', "表示速度設定値 : 8", true,
     [] { return settings.speed_index == 7; }},
    {"! at colour 15 wraps to 1", [] { settings.channel_colour[0] = 15; }, '!', "Color : ch 1 = 1",
     true, [] { return settings.channel_colour[0] == 1; }},
    {"( at colour 0 from a file gives 1", [] { settings.channel_colour[7] = 0; }, '(',
     "Color : ch 8 = 1", true, [] { return settings.channel_colour[7] == 1; }},
    {"# steps channel 3 to D", [] { settings.channel_colour[2] = 12; }, '#', "Color : ch 3 = D",
     true, [] { return settings.channel_colour[2] == 13; }},
    {") at 15 wraps to 1", [] {}, ')', "Cursor Color = 1", true,
     [] { return settings.cursor_colour == 1; }},
    {") at 14 gives F", [] { settings.cursor_colour = 14; }, ')', "Cursor Color = F", true,
     [] { return settings.cursor_colour == 15; }},
    {"0 switches every channel on", [] { settings.enable_mask.store(0x12); }, '0', "", true,
     [] { return settings.enable_mask.load() == 0xFF; }},
    {"0 with all on still redraws", [] {}, '0', "", true,
     [] { return settings.enable_mask.load() == 0xFF; }},
    {"1 switches channel 1 off", [] {}, '1', "", true,
     [] { return settings.enable_mask.load() == 0xFE; }},
    {"8 switches channel 8 on", [] { settings.enable_mask.store(0x00); }, '8', "", true,
     [] { return settings.enable_mask.load() == 0x80; }},
    {"z toggles the zero marks", [] {}, 'z', "", false, [] { return settings.zero_marks == 1; }},
    {"Z toggles them back", [] { settings.zero_marks = 1; }, 'Z', "", false,
     [] { return settings.zero_marks == 0; }},
    {"space pauses with its text", [] {}, ' ', "表示一時停止 (もう一度ｽﾍﾟｰｽｷｰで再開)", false,
     [] { return tova::control.paused == 1; }},
    {"space resumes without text", [] { tova::control.paused = 1; }, ' ', "", false,
     [] { return tova::control.paused == 0; }},
};

TEST_F(CommandKeys, EachKeyStepsItsSettingAndConfirmsIt) {
    for (const KeyCase& c : kKeyCases) {
        // Reloading drops what the previous case changed. It has to come before the case's own
        // preparation, which it would otherwise undo.
        tova::tova_load();
        tova::restart_display();
        c.before();
        // Marked only after the restart, since that redraws the status line and would wipe out the
        // mark.
        mark_status_line();
        tova::locate(24, 0);
        // The leftover text proves that the pass empties the message line, above all for keys that
        // print no message of their own.
        tova::put_text("old message");
        press(c.key);
        EXPECT_EQ(row(24), c.message) << c.name;
        EXPECT_EQ(status_line_redrawn(), c.redraws_status) << c.name;
        EXPECT_TRUE(c.after()) << c.name;
    }
}

TEST_F(CommandKeys, StatusLineShowsTheNewValue) {
    settings.channel_range[1] = 6;
    // The small w steps channel 2 down from 6 to 5.
    press('w');
    EXPECT_EQ(row(23), "scale:ch1=3 ch2=5 ch3=3 ch4=3 ch5=3 ch6=3 ch7=3 ch8=3    speed=10");
    press('1');
    // A channel that is off leaves six blanks in place of "ch1=3 ", so the fields after it keep
    // their columns.
    EXPECT_EQ(row(23), "scale:      ch2=5 ch3=3 ch4=3 ch5=3 ch6=3 ch7=3 ch8=3    speed=10");
    press('1');
    EXPECT_EQ(settings.enable_mask.load(), 0xFF);
    EXPECT_EQ(row(23).substr(0, 12), "scale:ch1=3 ");
}

TEST_F(CommandKeys, UnknownCodesAreIgnoredWithAnEmptyMessageLine) {
    for (std::uint8_t key :
         {std::uint8_t{0xB1}, std::uint8_t{0xDF}, std::uint8_t{0xA1}, std::uint8_t{0x80},
          std::uint8_t{0xFE}, std::uint8_t{'~'}, std::uint8_t{'b'}, std::uint8_t{'9'},
          std::uint8_t{0x01}, std::uint8_t{'['}, std::uint8_t{0x0D}}) {
        tova::tova_load();
        tova::restart_display();
        // A newly built settings object holds the defaults and serves as the reference; the key
        // must leave the loaded settings equal to it.
        const tova::RecorderSettings before_keys;
        mark_status_line();
        tova::locate(24, 0);
        tova::put_text("old message");
        press(key);
        EXPECT_EQ(row(24), "") << "key " << int{key};
        // The mark must survive, since an ignored key has no reason to redraw anything.
        EXPECT_FALSE(status_line_redrawn()) << "key " << int{key};
        EXPECT_EQ(settings.enable_mask.load(), 0xFF);
        EXPECT_EQ(settings.channel_colour, before_keys.channel_colour);
        EXPECT_EQ(settings.channel_range, before_keys.channel_range);
        EXPECT_EQ(settings.cursor_colour, before_keys.cursor_colour);
        EXPECT_EQ(settings.speed_index, before_keys.speed_index);
        EXPECT_EQ(tova::control.paused, 0);
    }
}

// "," walks the whole speed table from the fastest to the slowest value and wraps back.
TEST_F(CommandKeys, SlowerKeyWalksTheThirtySixSpeedValues) {
    const int values[36] = {1,    2,    3,     4,     5,     6,     7,     8,     10,
                            15,   20,   30,    40,    50,    80,    100,   150,   200,
                            300,  400,  500,   800,   1000,  1500,  2000,  3000,  4000,
                            5000, 8000, 10000, 15000, 20000, 30000, 40000, 50000, 60000};
    // Starting at the last index makes the first press wrap to 0, so loop counter and speed index
    // agree from then on.
    settings.speed_index = 35;
    for (int i = 0; i < 36; ++i) {
        press(',');
        ASSERT_EQ(settings.speed_index, i);
        EXPECT_EQ(row(24), "表示速度設定値 : " + std::to_string(values[i])) << "index " << i;
        // "scale:" takes 6 columns and the eight channel fields 6 each, so the speed part begins
        // at column 54.
        EXPECT_EQ(row(23).substr(54), "   speed=" + std::to_string(values[i])) << "index " << i;
        EXPECT_EQ(tova::current_speed(), values[i]);
    }
}

TEST_F(CommandKeys, ScrollZeroStepsLeaveTheSweepSetForLater) {
    press('X');
    ASSERT_EQ(settings.display_mode, 1);
    // Two steps up from the default of 0 in scroll mode. The later steps in sweep mode must start
    // from 46 and leave this 2 alone.
    press('A');
    press('A');
    EXPECT_EQ(settings.scroll_zero[0], 2);
    press('X');
    ASSERT_EQ(settings.display_mode, 0);
    EXPECT_EQ(settings.sweep_zero[0], 46);
    press('a');
    EXPECT_EQ(row(24), "Display offset : ch1 = 45");
    EXPECT_EQ(settings.scroll_zero[0], 2);
}

TEST_F(CommandKeys, PrintKeyCaseChoosesTheDump) {
    struct Case {
        std::uint8_t key;
        std::size_t bytes;
    };
    // The sizes tell the two dumps apart: the capital letter gives the 8-dot stream, the small one
    // the 24-dot stream.
    for (const Case c : {Case{'P', 32705}, Case{'p', 30949}}) {
        // Each key gets its own machine, so the printer's byte count starts at zero.
        machine::Machine fresh(config());
        machine::CurrentMachine bind(fresh);
        tova::tova_load();
        tova::gfx_start();
        tova::restart_display();
        host::press_byte(fresh, c.key);
        tova::main_loop_pass();
        EXPECT_EQ(tova::control.last_key, c.key);
        EXPECT_EQ(fresh.printer().bytes().size(), c.bytes) << c.key;
        std::istringstream dump(host::text_dump(fresh));
        std::string line;
        // Reading 25 lines and keeping the last leaves the message line, row 24, in the variable.
        for (int r = 0; r <= 24; ++r) {
            std::getline(dump, line);
        }
        EXPECT_EQ(rtrim(line), "") << "the print text is erased when the dump is done";
    }
}

TEST_F(CommandKeys, HelpScreenRowsAndTheBoardAddress) {
    const std::vector<std::string>& expected_rows = expected::help_rows();
    // The status line is not marked before this key, so the check after the loop means that the
    // help did not overwrite it.
    press('?');
    const std::vector<std::string> shown = rows();
    for (std::size_t r = 0; r < expected_rows.size(); ++r) {
        EXPECT_EQ(shown[r], expected_rows[r]) << "row " << r;
    }
    EXPECT_TRUE(status_line_redrawn()) << "the help leaves the status line alone";

    // The address is printed in hexadecimal on row 19, so a changed setting must appear the next
    // time the help is drawn.
    settings.base_address.store(0x10D0);
    press('?');
    EXPECT_EQ(row(19), "(8255 I/Oﾎﾞｰﾄﾞｱﾄﾞﾚｽ=10D0)");

    // This key restarts the display, which has to remove the help text from rows 0 to 19.
    press('@');
    for (int r = 0; r < 20; ++r) {
        EXPECT_EQ(row(r), "") << "row " << r << " after the restart";
    }
}

TEST_F(CommandKeys, DisplayModeKeyRestartsBothScreensAndKeepsThePause) {
    // The pause is set by hand before the mode change, to show that the restart clears the screens
    // but not this flag.
    tova::control.paused = 1;
    tova::locate(5, 0);
    tova::put_text("text");
    // Colour 15 sets the pixel in all four planes, so looking at plane 0 afterwards is enough to
    // notice a point that was left behind.
    tova::gfx_draw_point(tova::PointRecord{10, 10, 15});
    press('x');
    EXPECT_EQ(settings.display_mode, 1);
    EXPECT_EQ(tova::control.paused, 1);
    EXPECT_EQ(row(5), "");
    EXPECT_TRUE(status_line_redrawn());
    EXPECT_EQ(platform::peek_byte(
                  platform::kPlane0Segment,
                  static_cast<std::uint16_t>(10 * 80 + 1 + tova::gfx_state.display_origin)),
              0);
}

}  // namespace
