// The board tester on the machine model: display fields, bars in the planes, keys, the board check
// with its time-out, the board step and the start sequence.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "board/board.h"
#include "boardtest/boardtest.h"
#include "boardtest/console.h"
#include "boardtest/graph.h"
#include "boardtest/tester.h"
#include "host/cli/board_words.h"
#include "machine/costs.h"
#include "machine/machine.h"
#include "platform/hosted/runtime.h"
#include "platform/platform.h"
#include "support/test_machine.h"

namespace {

// Starts from the default configuration, which must hold a board, and makes input n a constant
// source of codes[n] through the "const:" words. The parse result is dereferenced unchecked, so
// the text built here has to be one that `parse_source` accepts.
machine::MachineConfig config_with_inputs(const std::array<std::uint8_t, 8>& codes) {
    machine::MachineConfig config;
    for (std::size_t n = 0; n < codes.size(); ++n) {
        config.board->inputs[n] = *host::parse_source("const:" + std::to_string(codes[n]), nullptr);
    }
    return config;
}

// All different and none zero, so a value stored under the wrong input, or never stored after a
// clear, shows up in the comparisons.
constexpr std::array<std::uint8_t, 8> kCodes = {10, 20, 30, 40, 50, 60, 70, 80};

// Binds a fresh machine for each test and then reloads the program's state, which lives outside
// the fixture and is reached through `tester_state()`. The tests count on that reload: they expect
// `field_index` and the output settings they do not set themselves to start at 0.
class Tester : public testing::Test {
  protected:
    // The default argument makes this the default constructor that TEST_F and TEST_P need.
    explicit Tester(machine::MachineConfig config = config_with_inputs(kCodes))
        : machine_(std::move(config)), bind_(machine_) {
        // Runs in the body, after `bind_` is built, so that whatever the reset and the load do to
        // the machine reaches this one.
        platform::hosted::reset_runtime();
        boardtest::boardtest_load();
    }
    boardtest::TesterState& state() { return boardtest::tester_state(); }
    std::string row(int r) { return machine_.text().row_text(r); }
    // Runs `body` until the program ends; the exit code, or nullopt when it did not end.
    template <typename Body>
    std::optional<int> exit_code_of(Body body) {
        // The end of the program arrives as a ProcessExit exception, which unwinds out of `body`
        // and leaves the machine usable for further calls. Other exceptions pass through and fail
        // the test.
        try {
            body();
        } catch (const machine::ProcessExit& exit) {
            return exit.code;
        }
        return std::nullopt;
    }

    // Declared before `bind_`, which refers to it: members are built in this order and destroyed
    // in reverse, so the binding never outlives the machine.
    machine::Machine machine_;
    machine::CurrentMachine bind_;
};

struct FormatCase {
    std::uint16_t value;
    const char* number;
    const char* voltage;
};

class FieldFormats : public Tester, public testing::WithParamInterface<FormatCase> {};

// Each item has three consecutive fields, 3n to 3n + 2, the last being its bar. Starting at 9
// (item 3) and at 30 (item 10) and drawing two fields each time puts number and voltage on the row
// without the bar.
TEST_P(FieldFormats, NumberAndVoltageOfAnInputAndAnOutput) {
    const FormatCase& c = GetParam();
    state().ad_value[3] = c.value;                               // item 3: text row 5
    // Items 0 to 7 are the inputs, so output 2 is item 8 + 2 = 10.
    state().da_setting[2] = static_cast<std::int16_t>(c.value);  // item 10: text row 13
    for (const std::uint16_t first_field : {std::uint16_t{9}, std::uint16_t{30}}) {
        state().field_index = first_field;
        boardtest::show_field();
        boardtest::show_field();
    }
    for (const int r : {5, 13}) {
        const std::string text = row(r);
        // The last field checked ends at 14 + 5 = 19. A shorter row has to stop the test here,
        // because `substr` throws when its start lies past the end.
        ASSERT_GE(text.size(), 19U) << "row " << r << ": [" << text << "]";
        EXPECT_EQ(text.substr(8, 3), c.number) << "row " << r;
        EXPECT_EQ(text.substr(11, 3), "   ") << "row " << r;
        EXPECT_EQ(text.substr(14, 5), c.voltage) << "row " << r;
    }
    EXPECT_EQ(state().field_index, 32);
}

// The voltage is value * 5 / 255 cut, not rounded, to two decimals: 2 gives 0.039 and shows 0.03V,
// 128 gives 2.509 and shows 2.50V, and 255 gives exactly 5.00V.
INSTANTIATE_TEST_SUITE_P(
    Values, FieldFormats,
    testing::Values(FormatCase{0, "  0", "0.00V"}, FormatCase{1, "  1", "0.01V"},
                    FormatCase{2, "  2", "0.03V"}, FormatCase{127, "127", "2.49V"},
                    FormatCase{128, "128", "2.50V"}, FormatCase{255, "255", "5.00V"}));

// Twelve items of three fields make 36 steps, so 35 calls from 0 reach the last index and the 36th
// call wraps to 0.
TEST_F(Tester, FieldsRunInRotationOverAllItems) {
    for (int i = 0; i < 35; ++i) {
        boardtest::show_field();
    }
    EXPECT_EQ(state().field_index, 35);
    boardtest::show_field();
    EXPECT_EQ(state().field_index, 0);
}

// Bit of pixel (x, y) in plane `plane`, read through the plane windows.
bool pixel_bit(int plane, int x, int y) {
    constexpr std::array<std::uint16_t, 4> kSegments = {
        platform::kPlane0Segment, platform::kPlane1Segment, platform::kPlane2Segment,
        platform::kPlane3Segment};
    // A line takes 80 bytes and the leftmost pixel of a byte is bit 7. Pixel (384, 36) is
    // therefore bit 7 of offset 36 * 80 + 48 = 2928.
    const auto offset = static_cast<std::uint16_t>(y * 80 + x / 8);
    return ((platform::peek_byte(kSegments[static_cast<std::size_t>(plane)], offset) >>
             (7 - x % 8)) &
            1) != 0;
}

class BarGeometry : public Tester, public testing::WithParamInterface<std::uint16_t> {};

TEST_P(BarGeometry, ColourSevenFromColumn48AndTheRestOfTheLineCleared) {
    const std::uint16_t value = GetParam();
    // Everything set beforehand, so that both what the bar clears and what it leaves show.
    platform::graph::set_colour(15);
    platform::graph::fill_rectangle(0, 0, 639, 399);
    state().ad_value[0] = value;  // item 0: text row 2, pixel lines 36 ... 43
    state().field_index = 2;
    boardtest::show_field();
    for (int y = 35; y <= 44; ++y) {
        const bool bar_line = y >= 36 && y <= 43;
        for (int x = 0; x < 640; ++x) {
            const bool in_bar = x >= 384 && x <= 384 + value;
            const bool untouched = !bar_line || x < 384;
            for (int plane = 0; plane < 4; ++plane) {
                // Colour 7 is planes 0 to 2, so plane 3 must be cleared even inside the bar. Right
                // of the bar all four planes are cleared, which removes the rest of a longer
                // earlier bar.
                const bool expected = untouched || (in_bar && plane < 3);
                ASSERT_EQ(pixel_bit(plane, x, y), expected)
                    << "value " << value << " plane " << plane << " x " << x << " y " << y;
            }
        }
    }
}

// The values sit around byte edges: 7 fills exactly one byte (384 to 391), 8 spills one pixel into
// the next, and 254 leaves only pixel 639 to be cleared.
INSTANTIATE_TEST_SUITE_P(Values, BarGeometry,
                         testing::Values<std::uint16_t>(0, 1, 7, 8, 127, 254, 255));

struct KeyCase {
    std::uint8_t key;
    std::size_t output;
    std::int16_t before;
    std::int16_t after;
};

class Keys : public Tester, public testing::WithParamInterface<KeyCase> {};

// The outputs other than the case's own must stay at the 0 they had after the load, so a key
// acting on the wrong output fails too.
TEST_P(Keys, RaiseAndLowerWithinZeroTo255) {
    const KeyCase& c = GetParam();
    state().da_setting[c.output] = c.before;
    machine_.text().press_byte(c.key);
    boardtest::handle_key();
    for (std::size_t output = 0; output < 4; ++output) {
        EXPECT_EQ(state().da_setting[output], output == c.output ? c.after : 0)
            << "key " << c.key << " output " << output;
    }
}

// 1 to 4 raise outputs 0 to 3, and Q, W, E, R in either case lower them. At 255 and at 0 the
// setting stays put instead of wrapping.
INSTANTIATE_TEST_SUITE_P(
    Table, Keys,
    testing::Values(KeyCase{'1', 0, 0, 1}, KeyCase{'1', 0, 254, 255}, KeyCase{'1', 0, 255, 255},
                    KeyCase{'2', 1, 7, 8}, KeyCase{'3', 2, 255, 255}, KeyCase{'4', 3, 0, 1},
                    KeyCase{'Q', 0, 1, 0}, KeyCase{'Q', 0, 0, 0}, KeyCase{'q', 0, 1, 0},
                    KeyCase{'W', 1, 255, 254}, KeyCase{'w', 1, 0, 0}, KeyCase{'E', 2, 9, 8},
                    KeyCase{'e', 2, 9, 8}, KeyCase{'R', 3, 2, 1}, KeyCase{'r', 3, 0, 0},
                    // Keys without an action change nothing.
                    KeyCase{'5', 0, 9, 9}, KeyCase{'A', 0, 9, 9}, KeyCase{'t', 3, 9, 9},
                    KeyCase{0xB1, 0, 9, 9}));

// The first call finds no key and must return rather than wait. Two waiting presses then need two
// calls, one step each.
TEST_F(Tester, HandleKeyTakesAtMostOneKeyAndNoneWhenNoneIsWaiting) {
    boardtest::handle_key();
    machine_.text().press_byte('1');
    machine_.text().press_byte('1');
    boardtest::handle_key();
    EXPECT_EQ(state().da_setting[0], 1);
    boardtest::handle_key();
    EXPECT_EQ(state().da_setting[0], 2);
}

// Once the block is installed, such a key sends two bytes, 0x80 and its code. Both must be
// consumed by one call; a code left waiting would be taken as a key of its own by the next, hence
// the `key_waiting` check.
TEST_F(Tester, FunctionAndEditingKeysAreIgnored) {
    boardtest::fkeys_install();
    for (const machine::text::PcKey key :
         {machine::text::PcKey::f1, machine::text::PcKey::shift_f10,
          machine::text::PcKey::shift_home_clr}) {
        machine_.text().press_key(key);
        EXPECT_EQ(exit_code_of([] { boardtest::handle_key(); }), std::nullopt);
        EXPECT_FALSE(boardtest::key_waiting());
    }
    EXPECT_EQ(state().da_setting, (std::array<std::int16_t, 4>{0, 0, 0, 0}));
}

TEST_F(Tester, EscAndCtrlCEndTheProgramWithCode0) {
    for (const std::uint8_t key : {std::uint8_t{0x1B}, std::uint8_t{0x03}}) {
        machine_.text().press_byte(key);
        EXPECT_EQ(exit_code_of([] { boardtest::handle_key(); }), 0) << int{key};
    }
}

// Nine conversions: one for each of the eight inputs, then input 0 once more. The check returns
// without waiting for that last one, which gives the first `board_step` a result to collect.
TEST_F(Tester, BoardCheckReadsEveryInputAndLeavesInputZeroConverting) {
    ASSERT_TRUE(boardtest::board_check());
    for (std::size_t n = 0; n < 8; ++n) {
        EXPECT_EQ(state().ad_value[n], kCodes[n]) << "input " << n;
    }
    EXPECT_TRUE(machine_.board()->converting());
    EXPECT_EQ(machine_.board()->selected_input(), 0);
    EXPECT_EQ(machine_.board()->conversions_started(), 9U);
}

TEST_F(Tester, BoardCheckSetsEveryOutputToZeroBeforeTheFirstConversion) {
    const board::BoardPorts ports = board::board_ports(0x00D0, board::Pacing::back_to_back);
    board::board_configure(ports);
    // Puts a non-zero value on each output first, so that the zeros found later must come from the
    // check itself. Recording starts only afterwards, which keeps these selections out of the
    // list.
    for (std::uint8_t k = 0; k < 4; ++k) {
        board::da_write(ports, k, 99);
        ASSERT_EQ(machine_.board()->da_value(k), 99);
    }
    machine_.io().start_recording();
    ASSERT_TRUE(boardtest::board_check());
    const std::vector<machine::PortAccess> accesses = machine_.io().stop_recording();
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(machine_.board()->da_value(k), 0) << "output " << k;
    }
    // Outputs 0 ... 3 are selected on port C before anything is written to start a conversion.
    std::vector<int> selected_before_first_start;
    for (const machine::PortAccess& a : accesses) {
        // On the 8255's control port, 0x0D sets bit 6 of port C, which begins the start pulse of a
        // conversion.
        if (a.kind == machine::PortAccess::Kind::write && a.port == 0xD6 && a.value == 0x0D) {
            break;
        }
        // The low two bits of port C carry the output number. The comparison below also demands
        // exactly one port C write for each output before the first start.
        if (a.kind == machine::PortAccess::Kind::write && a.port == 0xD4) {
            selected_before_first_start.push_back(a.value & 0x03);
        }
    }
    EXPECT_EQ(selected_before_first_start, (std::vector<int>{0, 1, 2, 3}));
}

struct TimeOutCase {
    platform::DosTime start;
    machine::Duration at_least;
    machine::Duration at_most;
};

machine::MachineConfig silent_board_at(const platform::DosTime& start) {
    machine::MachineConfig config;
    config.board->silent = true;
    config.dos.start_time = start;
    return config;
}

// The wait ends on a change of the clock's seconds, so its length depends on where in the second
// it began: 1 s from .00, 500 ms from .50, 10 ms from 59.99. The last case also goes from 59 to 0,
// so a test for a larger number of seconds would not do.
TEST(BoardCheckTimeOut, FailsAtTheSecondPollAfterTheSecondsChange) {
    for (const TimeOutCase c :
         {TimeOutCase{{12, 0, 0, 0}, machine::seconds(1), machine::milliseconds(1001)},
          TimeOutCase{{12, 0, 0, 50}, machine::milliseconds(500), machine::milliseconds(501)},
          TimeOutCase{{12, 0, 59, 99}, machine::milliseconds(10), machine::milliseconds(11)}}) {
        machine::Machine machine{silent_board_at(c.start)};
        machine::CurrentMachine bind{machine};
        boardtest::boardtest_load();
        const machine::MachineTime begin = machine.now();
        EXPECT_FALSE(boardtest::board_check());
        const machine::Duration waited = machine.now() - begin;
        EXPECT_GE(waited, c.at_least) << int{c.start.hundredths};
        EXPECT_LE(waited, c.at_most) << int{c.start.hundredths};
        // No further input is tried.
        EXPECT_EQ(machine.board()->conversions_started(), 1U);
    }
}

// With no board the check must give up before it begins waiting on the clock, hence a limit far
// below the shortest time-out case of 10 ms.
TEST(BoardCheckEmptyBus, FailsAtOnceWhenTheReadyBitNeverDrops) {
    machine::MachineConfig config = test_support::without_board();
    machine::Machine machine{config};
    machine::CurrentMachine bind{machine};
    boardtest::boardtest_load();
    const machine::MachineTime begin = machine.now();
    EXPECT_FALSE(boardtest::board_check());
    EXPECT_LT(machine.now() - begin, machine::milliseconds(1));
}

// Each pass stores the result of the conversion already running, then starts the next input. Nine
// passes cover all eight inputs and show both counters wrapping: pass 9 leaves input 9 % 8 = 1 and
// output 9 % 4 = 1.
TEST_F(Tester, BoardStepReadsOneInputStartsTheNextAndWritesOneOutput) {
    ASSERT_TRUE(boardtest::board_check());
    // The board check has already stored these same codes; without the clear, the comparison at
    // the end would pass even if `board_step` stored nothing.
    state().ad_value.fill(0);
    state().da_setting = {11, 22, 33, 44};
    for (std::uint16_t pass = 1; pass <= 9; ++pass) {
        boardtest::board_step();
        EXPECT_EQ(state().ad_input, pass % 8);
        EXPECT_EQ(state().da_output, pass % 4);
        EXPECT_EQ(machine_.board()->selected_input(), pass % 8);
    }
    for (std::size_t n = 0; n < 8; ++n) {
        EXPECT_EQ(state().ad_value[n], kCodes[n]) << "input " << n;
    }
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(machine_.board()->da_value(k), state().da_setting[k]) << "output " << k;
    }
}

TEST_F(Tester, BoardStepTakesPortAWhenTheResultDoesNotCome) {
    ASSERT_TRUE(boardtest::board_check());
    // Switched on only after the check, which would fail on a silent board.
    ASSERT_EQ(host::board_command(machine_, "silent on"), "");
    const machine::MachineTime begin = machine_.now();
    boardtest::board_step();
    // 65535 polls of one port access each, then port A still holds input 7's result.
    EXPECT_GE(machine_.now() - begin, 65535 * machine::costs::kPortAccess);
    // Input 7 was the last to finish during the check, so its 80 is stored under input 0. The
    // rotation still moves on to input 1 instead of trying again.
    EXPECT_EQ(state().ad_value[0], kCodes[7]);
    EXPECT_EQ(state().ad_input, 1);
}

}  // namespace
