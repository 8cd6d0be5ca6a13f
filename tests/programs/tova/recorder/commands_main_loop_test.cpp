// The main loop with the sampling interrupt running: the pause rule in both modes, the restart
// keys while paused, the display after a hard copy, and the way out by ctrl-C.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <vector>

#include "acquisition/acquisition.h"
#include "display/display.h"
#include "gfx/gfx.h"
#include "host/common/machine_adapter.h"
#include "machine/machine.h"
#include "recorder/commands.h"
#include "recorder/console.h"
#include "recorder/settings.h"
#include "recorder/tova.h"

namespace {

using tova::settings;

// The pause rule treats v = 8 and v = 10 differently, so these two indexes stand on either side of
// its limit.
constexpr std::uint16_t kSpeedIndex8 = 7;   // v = 8
constexpr std::uint16_t kSpeedIndex10 = 8;  // v = 10
constexpr std::uint16_t kSpeedIndex1 = 0;   // v = 1

// The recorder started as far as its main loop (the start-up check is not needed here), with the
// simulated board sampling.
class MainLoop : public ::testing::Test {
  protected:
    // machine_ is declared before bind_, so it exists when it is bound and outlives the binding;
    // the program is loaded afterwards, with the machine already in place.
    MainLoop() : bind_(machine_) { tova::tova_load(); }

    // Speed and mode are stored after the load in the constructor and before the start calls, so
    // the start calls already find the values the test asked for.
    void start(std::uint16_t speed_index, std::uint8_t mode = 0) {
        settings.speed_index = speed_index;
        settings.display_mode = mode;
        tova::gfx_start();
        tova::gfx_set_line_pattern(0xFF);
        tova::acquisition_start();
        tova::restart_display();
    }

    // Time here is the simulated machine's, and the loop ends because passes move it on. A pass is
    // not cut short, so the clock can end up past the span.
    void run_for(machine::Duration span) {
        const machine::MachineTime end = machine_.now() + span;
        while (machine_.now() < end) {
            tova::main_loop_pass();
        }
    }

    // The 30 s limit keeps a sweep that stands still from hanging the test. A failed ASSERT leaves
    // just this helper, so the calling test goes on with the wrong column.
    void run_until_column(std::uint16_t column) {
        const machine::MachineTime give_up = machine_.now() + machine::seconds(30);
        while (tova::trace.trace_position != column && machine_.now() < give_up) {
            tova::main_loop_pass();
        }
        ASSERT_EQ(tova::trace.trace_position, column);
    }

    // One pass takes one key, so the new key is handled here just when no earlier one is still
    // waiting in the type-ahead.
    void press(std::uint8_t key) {
        host::press_byte(machine_, key);
        tova::main_loop_pass();
    }

    // The four planes as stored, in plane order, from the top visible row on.
    std::vector<std::uint8_t> planes() {
        std::vector<std::uint8_t> out;
        for (std::uint32_t base : {0xA8000U, 0xB0000U, 0xB8000U, 0xE0000U}) {
            for (std::uint32_t i = 0; i < 0x8000; ++i) {
                // The planes wrap at 0x8000: with an origin of 0x50, i = 0x7FFF gives 0x804F, cut
                // to 0x4F. Starting at the origin makes two snapshots comparable as pictures,
                // whatever the scroll position.
                const std::uint32_t offset = (i + tova::gfx_state.display_origin) & 0x7FFF;
                out.push_back(machine_.memory().read_byte(base + offset));
            }
        }
        return out;
    }

    bool planes_empty() {
        for (std::uint32_t base : {0xA8000U, 0xB0000U, 0xB8000U, 0xE0000U}) {
            for (std::uint32_t i = 0; i < 0x8000; ++i) {
                if (machine_.memory().read_byte(base + i) != 0) {
                    return false;
                }
            }
        }
        return true;
    }

    machine::Machine machine_;
    machine::CurrentMachine bind_;
};

TEST_F(MainLoop, PausedSweepRunsOnToTheRightEdgeBelowSpeedTen) {
    struct Case {
        std::uint16_t speed_index;
        std::uint16_t paused_at;
        std::uint16_t stops_at;
        bool wraps;  // the paused sweep passes column 0 on its way
    };
    for (const Case c :
         {Case{kSpeedIndex8, 100, 638, false}, Case{kSpeedIndex10, 100, 100, false},
          // Paused in the last column: a whole screen more, then the stop at 638.
          Case{kSpeedIndex8, 639, 638, true}, Case{kSpeedIndex10, 639, 639, false}}) {
        // Each case gets its own machine, bound in place of the fixture's until the end of the
        // loop body. run_for() and press() work on machine_ and so cannot serve here.
        machine::Machine m;
        machine::CurrentMachine bind(m);
        tova::tova_load();
        settings.speed_index = c.speed_index;
        tova::gfx_start();
        tova::acquisition_start();
        tova::restart_display();
        const machine::MachineTime give_up = m.now() + machine::seconds(10);
        while (tova::trace.trace_position != c.paused_at && m.now() < give_up) {
            tova::main_loop_pass();
        }
        ASSERT_EQ(tova::trace.trace_position, c.paused_at);
        host::press_byte(m, ' ');
        tova::main_loop_pass();
        ASSERT_EQ(tova::control.paused, 1);
        bool wrapped = false;
        const machine::MachineTime end = m.now() + machine::seconds(8);
        while (m.now() < end) {
            tova::main_loop_pass();
            // The final column alone cannot tell a direct run from 100 to 638 from one with an
            // extra lap, so a visit to column 0 is noted after each pass.
            wrapped = wrapped || tova::trace.trace_position == 0;
        }
        EXPECT_EQ(tova::trace.trace_position, c.stops_at)
            << "speed index " << c.speed_index << ", paused at " << c.paused_at;
        EXPECT_EQ(wrapped, c.wraps)
            << "speed index " << c.speed_index << ", paused at " << c.paused_at;
        EXPECT_LT(tova::acquisition.tick_count.load(), 2) << "held at 0 while stopped";
    }
}

TEST_F(MainLoop, PausedScrollStopsAtOnceAtEverySpeed) {
    // v = 1 is far below ten, where a paused sweep would still run on; the stop therefore has to
    // come from the scroll mode.
    start(kSpeedIndex1, 1);
    run_for(machine::milliseconds(50));
    press(' ');
    // Taken after the pass that handled the key, so a step made in that same pass does not count
    // as movement during the pause.
    const std::uint16_t origin = tova::gfx_state.display_origin;
    const std::uint16_t position = tova::trace.trace_position;
    run_for(machine::seconds(1));
    EXPECT_EQ(tova::gfx_state.display_origin, origin);
    EXPECT_EQ(tova::trace.trace_position, position);
    press(' ');
    run_for(machine::milliseconds(20));
    EXPECT_NE(tova::gfx_state.display_origin, origin) << "the picture moves again";
}

TEST_F(MainLoop, RestartWhilePausedStaysEmptyAtSpeedTen) {
    start(kSpeedIndex10);
    run_until_column(50);
    press(' ');
    for (std::uint8_t key : {std::uint8_t{'@'}, std::uint8_t{'X'}}) {
        press(key);
        const std::vector<std::uint8_t> restarted = planes();
        run_for(machine::seconds(1));
        EXPECT_EQ(planes(), restarted) << key << ": nothing drawn while paused";
        // All that the restart leaves is the sweep cursor at column 1 (none in scroll mode).
        for (std::size_t i = 0; i < restarted.size(); ++i) {
            // Bit 0x40 of the first byte in an 80-byte row is column 1. The inner % 0x8000
            // restarts the rows for each plane: 0x8000 is 409 rows and 48 bytes, so without it the
            // later planes would be checked at the wrong bytes. The mode is read after each key
            // because the key may have changed it.
            const std::uint8_t allowed =
                (settings.display_mode == 0 && (i % 0x8000) % 80 == 0) ? 0x40 : 0;
            ASSERT_EQ(restarted[i] & ~allowed, 0) << key << ": plane byte " << i;
        }
        EXPECT_EQ(tova::control.paused, 1);
    }
}

TEST_F(MainLoop, RestartWhilePausedBelowSpeedTenSweepsOnceMore) {
    start(kSpeedIndex8);
    run_until_column(50);
    press(' ');
    // The restart does not lift the pause: the sweep begins again at the left and ends at 638,
    // where a sweep paused in mid-screen also stops.
    press('@');
    run_for(machine::seconds(8));
    EXPECT_EQ(tova::trace.trace_position, 638);
    EXPECT_FALSE(planes_empty());
}

TEST_F(MainLoop, DisplayResumesAfterAHardCopyWithOneStep) {
    start(kSpeedIndex10);
    run_until_column(20);
    const machine::MachineTime before = machine_.now();
    press('P');
    EXPECT_GT(machine_.now() - before, machine::seconds(16)) << "the printer sets the pace";
    const std::uint16_t column = tova::trace.trace_position;
    EXPECT_GE(tova::acquisition.tick_count.load(), 10) << "ticks went on during the dump";
    tova::main_loop_pass();
    EXPECT_EQ(tova::trace.trace_position, column + 1);
    // A pass that took off only one step's ticks would leave the rest of the dump's ticks waiting,
    // and this second pass would move the column again.
    tova::main_loop_pass();
    EXPECT_EQ(tova::trace.trace_position, column + 1) << "the dump's time is not caught up";
}

TEST_F(MainLoop, CtrlCEndsWithCodeZeroAndGivesTheMachineBack) {
    start(kSpeedIndex10);
    run_for(machine::milliseconds(100));
    host::press_byte(machine_, 0x03);
    try {
        // The program's exit arrives as an exception out of main_loop_pass(), so FAIL() is reached
        // only if the whole second goes by without it.
        run_for(machine::seconds(1));
        FAIL() << "ctrl-C did not end the program";
    } catch (const machine::ProcessExit& exit) {
        EXPECT_EQ(exit.code, 0);
    }
    const nlohmann::json state = machine_.state();
    EXPECT_TRUE(state["vector_0x08_is_bios"].get<bool>());
    EXPECT_TRUE(planes_empty());
    const std::string dump = host::text_dump(machine_);
    EXPECT_EQ(dump.substr(0, dump.find('\n')).rfind("ﾌﾟﾛｸﾞﾗﾑを終了しました", 0), 0U);
    EXPECT_NE(state["pic"]["mask"].get<int>() & 0x01, 0) << "IRQ 0 masked";
}

TEST_F(MainLoop, KeysTypedBehindCtrlCAreDroppedOnTheWayOut) {
    start(kSpeedIndex10);
    run_for(machine::milliseconds(50));
    for (std::uint8_t key : {std::uint8_t{0x03}, std::uint8_t{'d'}, std::uint8_t{'i'},
                             std::uint8_t{'r'}, std::uint8_t{'\r'}}) {
        host::press_byte(machine_, key);
    }
    // The five bytes are in the type-ahead before this pass; it takes the 0x03, and the way out
    // has to throw away "dir" and the CR behind it.
    EXPECT_THROW(tova::main_loop_pass(), machine::ProcessExit);
    EXPECT_EQ(machine_.text().type_ahead_length(), 0U) << "nothing reaches the DOS prompt";
}

TEST_F(MainLoop, TwoKeysTypedTogetherAreTakenOnePerPass) {
    start(kSpeedIndex10);
    host::press_byte(machine_, ',');
    host::press_byte(machine_, ',');
    tova::main_loop_pass();
    EXPECT_EQ(settings.speed_index, kSpeedIndex10 + 1);
    EXPECT_EQ(machine_.text().type_ahead_length(), 1U) << "the second key waits for the next pass";
    tova::main_loop_pass();
    EXPECT_EQ(settings.speed_index, kSpeedIndex10 + 2);
}

// A key byte 0 cannot be held: the key read waits for the next key while the display stands
// still, and that key is handled as usual.
TEST_F(MainLoop, KeyByteZeroHoldsTheDisplayUntilTheNextKey) {
    start(kSpeedIndex10);
    run_until_column(20);
    const machine::MachineTime pressed = machine_.now();
    host::press_byte(machine_, 0x00);
    // The wait happens inside main_loop_pass(), so the test cannot press a key itself at that
    // moment. The scheduled event does it when the simulated clock reaches 200 ms; without it the
    // pass would not return.
    const auto event = machine_.scheduler().add_event(
        "late key", [this](machine::MachineTime) { host::press_byte(machine_, '.'); });
    machine_.scheduler().schedule(event, pressed + machine::milliseconds(200));

    tova::main_loop_pass();

    EXPECT_GE(machine_.now() - pressed, machine::milliseconds(200));
    EXPECT_EQ(tova::trace.trace_position, 20) << "no display pass while the key read waits";
    EXPECT_EQ(settings.speed_index, kSpeedIndex10 - 1) << "the key after the 0 is handled";
    tova::main_loop_pass();
    EXPECT_EQ(tova::trace.trace_position, 21) << "the stop costs one column";
}

// While the pause rule holds the display no pass runs, so switching a channel off and on again
// leaves its pen joined to where it was; with the display running, the off pass resets it.
TEST_F(MainLoop, ChannelSwitchedOffAndOnWhilePausedKeepsItsPen) {
    start(kSpeedIndex10);
    run_until_column(20);
    press(' ');
    ASSERT_EQ(tova::trace.pens[0].started, 1);
    press('1');
    // '1' toggles bit 0 of enable_mask, which belongs to pens[0], so the second press brings the
    // mask back to 0xFF.
    press('1');
    EXPECT_EQ(settings.enable_mask.load(), 0xFF);
    EXPECT_EQ(tova::trace.pens[0].started, 1);

    press(' ');
    press('1');
    // Gives the display a pass that begins with channel 1 already off; pens[1] then shows that the
    // reset does not reach the neighbouring channel.
    tova::main_loop_pass();
    EXPECT_EQ(tova::trace.pens[0].started, 0) << "a display pass ran while channel 1 was off";
    EXPECT_EQ(tova::trace.pens[1].started, 1);
}

}  // namespace
