// The sweep display: column pacing, cursor and erase, the wrap, zero-point marks and labels.
#include <gtest/gtest.h>

#include "display_fixture.h"

namespace display_test {
namespace {

using tova::DisplayMode;

// The base set-up has to come first because it clears the planes, and restart_traces then draws
// the cursor in column 1. Tests here that count pixels over the whole screen must allow for that
// cursor or remove it.
class SweepTest : public DisplayTest {
  protected:
    void SetUp() override {
        DisplayTest::SetUp();
        tova::restart_traces();
    }
};

TEST_F(SweepTest, ColumnAdvancesWhenTheTickCountReachesTheSpeedValue) {
    // The stored counts 9 and 10 lie just below and exactly at the period, so they bracket the
    // comparison only while the load state gives a speed value of 10.
    ASSERT_EQ(tova::current_speed(), 10);
    tova::acquisition.tick_count.store(9);
    tova::sweep_step();
    EXPECT_EQ(tova::trace_position(), 0);
    // A pass that falls short of the period leaves the count alone, so ticks add up over several
    // passes.
    EXPECT_EQ(tova::acquisition.tick_count.load(), 9);

    tova::acquisition.tick_count.store(10);
    tova::sweep_step();
    EXPECT_EQ(tova::trace_position(), 1);
    EXPECT_EQ(tova::acquisition.tick_count.load(), 0);
}

TEST_F(SweepTest, TicksBeyondTheSpeedValueAreDroppedAndOneColumnIsTheMost) {
    tova::acquisition.tick_count.store(57);  // more than five periods of 10
    tova::sweep_step();
    EXPECT_EQ(tova::trace_position(), 1);
    // The count goes to 0, not to the remainder 47, so the second pass finds nothing to advance
    // on.
    EXPECT_EQ(tova::acquisition.tick_count.load(), 0);
    tova::sweep_step();
    EXPECT_EQ(tova::trace_position(), 1);
}

TEST_F(SweepTest, SpeedChangeMidColumnAppliesAtTheNextComparison) {
    tova::settings.speed_index = 35;  // 60000
    tova::acquisition.tick_count.store(100);
    tova::sweep_step();
    EXPECT_EQ(tova::trace_position(), 0);
    EXPECT_EQ(tova::acquisition.tick_count.load(), 100);  // the change does not reset the count

    tova::settings.speed_index = 0;  // 1
    // The 100 ticks kept from the slow setting already exceed the new period of 1, so this pass
    // advances at once.
    tova::sweep_step();
    EXPECT_EQ(tova::trace_position(), 1);
}

TEST_F(SweepTest, EnteringAColumnDrawsTheCursorInTheNextOneAndErasesItself) {
    // With no channel enabled, only the erase and the cursor change the planes.
    tova::settings.enable_mask.store(0x00);
    tova::settings.cursor_colour = 9;
    // Old picture in columns 300 and 301, over the full height.
    tova::gfx_draw_line(tova::LineRecord{300, 0, 300, 399, 6});
    tova::gfx_draw_line(tova::LineRecord{301, 0, 301, 399, 6});

    tova::enter_column(300);

    // The erase covers the full 400 rows, although the cursor itself ends at row 368.
    EXPECT_EQ(count_set(300, 0, 300, 399), 0);
    for (int y = 0; y <= 368; ++y) {
        // 6 is 0110 and 9 is 1001, so ORing gives 15; a cursor that replaced the old picture would
        // leave 9.
        ASSERT_EQ(pixel(301, y), 6 | 9) << "y " << y;  // the cursor is ORed over the old picture
    }
    for (int y = 369; y <= 399; ++y) {
        ASSERT_EQ(pixel(301, y), 6) << "y " << y;
    }
}

TEST_F(SweepTest, CursorOfThePreviousStepIsErasedWhenThePensEnterItsColumn) {
    tova::settings.enable_mask.store(0x00);
    advance_sweep();
    ASSERT_EQ(tova::trace_position(), 1);
    EXPECT_EQ(count_set(1, 0, 1, 399), 0);
    // The cursor spans rows 0 to 368, which is 369 pixels. The same total over the whole screen
    // shows that the cursor from the restart is gone and just one remains.
    EXPECT_EQ(count_set(2, 0, 2, 368), 369);
    EXPECT_EQ(count_set(0, 0, 639, 399), 369);
}

TEST_F(SweepTest, CursorColourZeroDrawsNoCursorButStillErases) {
    tova::gfx_clear();  // without the cursor of the restart
    tova::settings.cursor_colour = 0;
    tova::gfx_draw_line(tova::LineRecord{50, 0, 50, 399, 3});
    tova::enter_column(50);
    EXPECT_EQ(count_set(0, 0, 639, 399), 0);
}

TEST_F(SweepTest, NoCursorWhileThePensWriteTheLastColumn) {
    tova::settings.enable_mask.store(0x00);
    // The restart left its cursor in column 1, which would otherwise spoil the blank check on
    // columns 1 to 638.
    tova::gfx_erase_line(tova::LineRecord{1, 0, 1, 399, 15});
    tova::gfx_draw_line(tova::LineRecord{0, 0, 0, 399, 2});
    tova::trace.trace_position = 638;

    advance_sweep();

    ASSERT_EQ(tova::trace_position(), 639);
    // The next column would be 640. At 80 bytes per row, that address belongs to column 0 one row
    // further down.
    EXPECT_EQ(count_set(639, 0, 639, 399), 0);
    // Nothing wraps round to the left edge.
    EXPECT_EQ(count_set(0, 0, 0, 399), 400);
    EXPECT_EQ(count_set(1, 0, 638, 399), 0);
}

TEST_F(SweepTest, WrapErasesColumnZeroDrawsTheCursorInColumnOneAndUnstartsThePens) {
    set_all_samples(0);
    tova::trace.trace_position = 639;
    // This pass leaves the column unchanged but gives the pens a position in column 639, so the
    // wrap has something to forget.
    tova::sweep_step();  // pens in column 639
    tova::gfx_draw_line(tova::LineRecord{0, 0, 0, 399, 2});

    advance_sweep();

    ASSERT_EQ(tova::trace_position(), 0);
    for (const tova::TracePen& pen : tova::trace.pens) {
        EXPECT_EQ(pen.started, 0);
    }
    EXPECT_EQ(count_set(0, 0, 0, 399), 0);
    EXPECT_EQ(count_set(1, 0, 1, 368), 369);

    // The jump from 0 to 255 makes a joined line visible: a pen still marked as started would
    // cover many rows of column 0, while a fresh one sets a single pixel 31 rows above its zero
    // line.
    set_all_samples(255);
    tova::sweep_step();
    // Each channel starts column 0 with a lone pixel, not a line from column 639.
    for (std::size_t channel = 0; channel < 8; ++channel) {
        const int y = tova::settings.sweep_zero[channel] - 31;
        EXPECT_EQ(pixel(0, y), tova::settings.channel_colour[channel]) << "channel " << channel;
    }
    EXPECT_EQ(count_set(0, 0, 0, 399), 8);
}

TEST_F(SweepTest, RestartInSweepModeErasesColumnZeroAndPutsTheCursorInColumnOne) {
    tova::gfx_draw_line(tova::LineRecord{0, 0, 0, 399, 7});
    // Position, label sequence and pen state are all set to leftovers of a running sweep, so each
    // zero below must come from the restart.
    tova::trace.trace_position = 123;
    tova::trace.label_channel = 5;
    tova::trace.pens[2].started = 1;

    tova::restart_traces();

    EXPECT_EQ(tova::trace_position(), 0);
    EXPECT_EQ(tova::trace.label_channel, 0);
    EXPECT_EQ(tova::trace.pens[2].started, 0);
    EXPECT_EQ(count_set(0, 0, 0, 399), 0);
    EXPECT_EQ(count_set(1, 0, 1, 368), 369);
}

TEST_F(SweepTest, ZeroMarksFallOnEveryTenthColumnOfTheSweep) {
    tova::settings.zero_marks = 1;
    set_all_samples(255);  // traces 31 rows above their zero lines
    tova::gfx_clear();
    tova::restart_traces();
    for (int column = 1; column <= 639; ++column) {
        // Each column gets two passes: this one draws without completing the period, and
        // advance_sweep draws again and moves on.
        tova::sweep_step();
        advance_sweep();
    }
    ASSERT_EQ(tova::trace_position(), 639);

    for (std::size_t channel = 0; channel < 8; ++channel) {
        const int zero = tova::settings.sweep_zero[channel];
        const auto colour = static_cast<std::uint8_t>(tova::settings.channel_colour[channel]);
        // Column 639 has been entered but no pass has drawn in it yet, so the check ends at 638.
        for (int x = 0; x < 639; ++x) {
            const std::uint8_t expected = x % 10 == 0 ? colour : 0;
            ASSERT_EQ(pixel(x, zero), expected) << "channel " << channel << " column " << x;
        }
    }
}

TEST_F(SweepTest, ZeroMarksNeedTheFlagAndAnEnabledChannel) {
    tova::gfx_clear();
    // Mask 0x02 enables only the channel at index 1, whose zero line is row 92 and whose colour is
    // 14. Of the three calls, the first lacks the flag and the second is not on a multiple of 10,
    // so only the last sets a pixel.
    tova::settings.enable_mask.store(0x02);
    tova::draw_zero_dots(DisplayMode::sweep, 40);
    EXPECT_EQ(count_set(0, 0, 639, 399), 0);

    tova::settings.zero_marks = 1;
    tova::draw_zero_dots(DisplayMode::sweep, 41);
    EXPECT_EQ(count_set(0, 0, 639, 399), 0);
    tova::draw_zero_dots(DisplayMode::sweep, 40);
    EXPECT_EQ(pixel(40, 92), 14);
    EXPECT_EQ(count_set(0, 0, 639, 399), 1);
}

// One full sweep with constant samples: which label stands left of which column.
TEST_F(SweepTest, LabelsComeAtTheirColumnsAndAChannelThatIsOffKeepsItsSlot) {
    tova::settings.enable_mask.store(0xFB);  // channel 3 off
    set_all_samples(255);
    tova::restart_traces();
    for (int column = 1; column <= 639; ++column) {
        tova::sweep_step();
        advance_sweep();
    }

    for (int set = 0; set < 2; ++set) {
        for (int channel = 0; channel < 8; ++channel) {
            // Labels fall due at columns 16, 32 and so on to 128, then again from 516 to 628. The
            // digit fills the eight columns just left of that, for example 8 to 15 for column 16.
            const int column = 500 * set + 16 * (channel + 1);
            const int trace_y = tova::settings.sweep_zero[static_cast<std::size_t>(channel)] - 31;
            const auto colour = static_cast<std::uint8_t>(
                tova::settings.channel_colour[static_cast<std::size_t>(channel)]);
            // The slot at column 48 stays empty and the later channels do not move up: digit 4
            // still stands at column 64.
            if (channel == 2) {
                EXPECT_EQ(count_set(column - 8, trace_y - 12, column - 1, trace_y - 5), 0);
                continue;
            }
            EXPECT_TRUE(cell_shows_digit(column - 8, trace_y - 12, channel + 1, colour))
                << "channel " << channel + 1 << " column " << column;
        }
    }
    // Two sets of eight slots: the sequence is back at channel 1.
    EXPECT_EQ(tova::trace.label_channel, 0);
}

struct LabelRowCase {
    std::uint16_t y1;
    std::uint16_t y2;
    int label_y;
};

// Built on DisplayTest without a restart, so no cursor is on the screen and the total pixel count
// is that of the digit alone.
class SweepLabelRow : public DisplayTest, public ::testing::WithParamInterface<LabelRowCase> {};

TEST_P(SweepLabelRow, StandsTwelveRowsAboveTheSegmentOrFourBelowIt) {
    const LabelRowCase c = GetParam();
    // The label takes its height and its colour 5 from the pen's last line, not from the channel
    // settings.
    tova::trace.pens[0].line = tova::LineRecord{15, c.y1, 15, c.y2, 5};

    tova::draw_channel_label(DisplayMode::sweep, 16);

    EXPECT_TRUE(cell_shows_digit(8, c.label_y, 1, 5));
    EXPECT_EQ(count_set(0, 0, 639, 399), 10);  // the pixels of the digit 1
    EXPECT_EQ(tova::trace.label_channel, 1);
}

// The smaller y decides, whichever end it is: 40 and 30 give 30 - 12 = 18. With 11 the result
// would be -1, above the screen, so the label goes to 20 + 4 = 24.
INSTANTIATE_TEST_SUITE_P(Cases, SweepLabelRow,
                         ::testing::Values(LabelRowCase{40, 30, 18},  // min - 12
                                           LabelRowCase{12, 20, 0},   // exactly fits
                                           LabelRowCase{11, 20, 24},  // no room: max + 4
                                           LabelRowCase{0, 0, 4}));

TEST_F(DisplayTest, LabelOnlyWhenDueAndTheSequenceAdvancesPastChannelsThatAreOff) {
    tova::settings.enable_mask.store(0xFB);
    // Index 2 is the channel that mask 0xFB turns off. Its slot is column 16 * 3 = 48, so 47
    // changes nothing, and 48 moves the sequence on without drawing.
    tova::trace.label_channel = 2;
    tova::draw_channel_label(DisplayMode::sweep, 47);
    EXPECT_EQ(tova::trace.label_channel, 2);
    tova::draw_channel_label(DisplayMode::sweep, 48);
    EXPECT_EQ(tova::trace.label_channel, 3);
    EXPECT_EQ(count_set(0, 0, 639, 399), 0);
    tova::trace.label_channel = 7;
    // 628 is 500 + 16 * 8, the second slot of the last channel, after which the index wraps from 7
    // to 0.
    tova::draw_channel_label(DisplayMode::sweep, 628);
    EXPECT_EQ(tova::trace.label_channel, 0);
}

}  // namespace
}  // namespace display_test
