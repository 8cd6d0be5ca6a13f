// The sweep and the scroll paced by the real sampling interrupt, in machine time.
#include <gtest/gtest.h>

#include "display_fixture.h"

namespace display_test {
namespace {

class SweepTiming : public DisplayTest {
  protected:
    void SetUp() override {
        DisplayTest::SetUp();
        tova::acquisition_start();
        tova::restart_traces();
        tova::acquisition.tick_count.store(0);
    }
    void TearDown() override { tova::acquisition_stop(); }

    // Runs display passes for `duration` of machine time; returns the number of column advances.
    int run_passes_for(machine::Duration duration) {
        const machine::MachineTime end = machine_.now() + duration;
        int advances = 0;
        std::uint16_t column = tova::trace_position();
        while (machine_.now() < end) {
            tova::sweep_step();
            if (tova::trace_position() != column) {
                ++advances;
                column = tova::trace_position();
            }
        }
        return advances;
    }
};

TEST_F(SweepTiming, OneColumnPerSpeedValueOfTicks) {
    struct Case {
        std::uint16_t speed_index;
        int min_columns;
        int max_columns;
    };
    // About 1000 ticks in a second; a tick may be lost between the comparison and the clearing.
    const Case cases[] = {{8, 98, 100}, {11, 32, 34}, {15, 9, 10}};
    for (const Case& c : cases) {
        tova::settings.speed_index = c.speed_index;
        tova::acquisition.tick_count.store(0);
        const int columns = run_passes_for(machine::seconds(1));
        EXPECT_GE(columns, c.min_columns) << "speed " << tova::current_speed();
        EXPECT_LE(columns, c.max_columns) << "speed " << tova::current_speed();
    }
}

TEST_F(SweepTiming, AStalledLoopCostsOneColumnAndTheTimeIsNotCaughtUp) {
    run_passes_for(machine::milliseconds(25));
    const std::uint16_t before = tova::trace_position();
    // 80 ms without a display pass while the interrupt keeps counting.
    for (int i = 0; i < 80; ++i) {
        machine_.charge(machine::milliseconds(1));
    }
    EXPECT_GE(tova::acquisition.tick_count.load(), 79);
    tova::sweep_step();
    EXPECT_EQ(tova::trace_position(), before + 1);
    EXPECT_EQ(tova::acquisition.tick_count.load(), 0);
    tova::sweep_step();
    EXPECT_EQ(tova::trace_position(), before + 1);
}

// One hardware scroll of one row per row time: the GDC gets its command 0x70 once per row.
TEST_F(SweepTiming, ScrollMovesOneRowPerSpeedValueOfTicks) {
    tova::settings.display_mode = 1;
    tova::restart_traces();
    struct Case {
        std::uint16_t speed_index;
        machine::Duration span;
        int min_rows;
        int max_rows;
    };
    // Short enough at speed 1 for the GDC's write log to hold every write.
    const Case cases[] = {{0, machine::milliseconds(200), 180, 200},
                          {8, machine::seconds(1), 98, 100},
                          {15, machine::seconds(1), 9, 10}};
    for (const Case& c : cases) {
        tova::settings.speed_index = c.speed_index;
        machine_.graphics().gdc().clear_writes();
        const std::uint16_t origin = tova::gfx_state.display_origin;
        const std::uint16_t position = tova::trace_position();
        tova::acquisition.tick_count.store(0);
        const machine::MachineTime end = machine_.now() + c.span;
        while (machine_.now() < end) {
            tova::scroll_step();
        }
        const int rows = (tova::trace_position() - position + 10000) % 10000;
        EXPECT_GE(rows, c.min_rows) << "speed " << tova::current_speed();
        EXPECT_LE(rows, c.max_rows) << "speed " << tova::current_speed();
        EXPECT_EQ((tova::gfx_state.display_origin - origin + 32768) % 32768, rows * 80 % 32768);
        int commands = 0;
        for (const machine::GdcWrite& w : machine_.graphics().gdc().writes()) {
            commands += w.is_command ? 1 : 0;
            EXPECT_TRUE(!w.is_command || w.value == 0x70);
        }
        EXPECT_EQ(commands, rows) << "one scroll per row";
    }
}

}  // namespace
}  // namespace display_test
