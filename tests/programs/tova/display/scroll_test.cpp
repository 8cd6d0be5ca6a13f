// The scroll display: the pen row, one hardware scroll per row time, the row counter, marks and
// labels.
#include <gtest/gtest.h>

#include "display_fixture.h"

namespace display_test {
namespace {

using tova::DisplayMode;

class ScrollTest : public DisplayTest {
  protected:
    void SetUp() override {
        DisplayTest::SetUp();
        tova::settings.display_mode = 1;
        tova::restart_traces();
    }
};

TEST_F(ScrollTest, RestartDrawsNothing) {
    tova::trace.trace_position = 4321;
    tova::restart_traces();
    EXPECT_EQ(tova::trace_position(), 0);
    EXPECT_EQ(count_set(0, 0, 639, 399), 0);
}

TEST_F(ScrollTest, EveryPassWritesOnRow367) {
    const std::uint8_t samples[] = {0, 255, 17, 200, 128, 3};
    for (std::uint8_t sample : samples) {
        set_all_samples(sample);
        tova::scroll_step();
    }
    EXPECT_EQ(count_set(0, 0, 639, 366), 0);
    EXPECT_EQ(count_set(0, 368, 639, 399), 0);
    // Channel 1 covers its whole strip: 0 .. 31.
    EXPECT_EQ(count_set(0, 367, 31, 367), 32);
    EXPECT_EQ(tova::gfx_state.display_origin, 0);
}

TEST_F(ScrollTest, OneHardwareScrollPerRowTime) {
    set_all_samples(100);
    tova::acquisition.tick_count.store(9);
    tova::scroll_step();
    EXPECT_EQ(tova::gfx_state.display_origin, 0);
    EXPECT_EQ(tova::trace_position(), 0);

    tova::acquisition.tick_count.store(35);  // beyond the period: still one row
    tova::scroll_step();
    EXPECT_EQ(tova::gfx_state.display_origin, 80);
    EXPECT_EQ(tova::trace_position(), 1);
    EXPECT_EQ(tova::acquisition.tick_count.load(), 0);

    for (int i = 0; i < 5; ++i) {
        advance_scroll();
    }
    EXPECT_EQ(tova::gfx_state.display_origin, 6 * 80);
    EXPECT_EQ(tova::trace_position(), 6);
    // The rows already written moved up; the pen row is blank until the next pass.
    EXPECT_EQ(count_set(0, 367, 639, 367), 0);
    EXPECT_GT(count_set(0, 366, 639, 366), 0);
}

TEST_F(ScrollTest, RowCounterWrapsAt10000) {
    tova::trace.trace_position = 9999;
    advance_scroll();
    EXPECT_EQ(tova::trace_position(), 0);
}

TEST_F(ScrollTest, ZeroMarksAreTenRowsApartAcrossTheCounterWrap) {
    tova::settings.zero_marks = 1;
    set_all_samples(255);  // traces 31 pixels right of their zero columns
    tova::trace.trace_position = 9985;
    constexpr int kSteps = 40;
    for (int step = 0; step < kSteps; ++step) {
        tova::scroll_step();
        advance_scroll();
    }
    // The mark of step s stands (kSteps - s) rows above the pen row now.
    for (std::size_t channel = 0; channel < 8; ++channel) {
        const int x = tova::settings.scroll_zero[channel];
        for (int step = 0; step < kSteps; ++step) {
            const bool marked = (9985 + step) % 10000 % 10 == 0;
            const int y = 367 - (kSteps - step);
            const std::uint8_t expected =
                marked ? static_cast<std::uint8_t>(tova::settings.channel_colour[channel]) : 0;
            ASSERT_EQ(pixel(x, y), expected) << "channel " << channel << " step " << step;
        }
    }
}

struct ScrollLabelCase {
    std::uint16_t x1;
    std::uint16_t x2;
    int label_x;  // -1: nothing drawn
};

class ScrollLabelColumn : public ScrollTest,
                          public ::testing::WithParamInterface<ScrollLabelCase> {};

TEST_P(ScrollLabelColumn, StandsRightOfTheSegmentOrLeftOfItNearTheEdge) {
    const ScrollLabelCase c = GetParam();
    tova::trace.pens[0].line = tova::LineRecord{c.x1, 367, c.x2, 367, 12};

    tova::draw_channel_label(DisplayMode::scroll, 16);

    if (c.label_x < 0) {
        EXPECT_EQ(count_set(0, 0, 639, 399), 0);
    } else {
        EXPECT_TRUE(cell_shows_digit(c.label_x, 360, 1, 12));
        EXPECT_EQ(count_set(0, 0, 639, 399), 10);
    }
    EXPECT_EQ(tova::trace.label_channel, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScrollLabelColumn,
                         ::testing::Values(ScrollLabelCase{10, 30, 34},     // max + 4
                                           ScrollLabelCase{30, 10, 34},     // either order
                                           ScrollLabelCase{600, 619, 623},  // 623 still right of it
                                           ScrollLabelCase{600, 620, 588},  // 624: min - 12
                                           ScrollLabelCase{639, 639, 627},
                                           ScrollLabelCase{5, 630, -1},  // wraps to 65529: no label
                                           ScrollLabelCase{11, 620, -1}));

TEST_F(ScrollTest, LabelsFollowTheRowCounterWithPeriod300) {
    tova::settings.enable_mask.store(0x01);
    set_all_samples(0);
    for (int step = 0; step < 16; ++step) {
        tova::scroll_step();
        advance_scroll();
    }
    EXPECT_EQ(tova::trace.label_channel, 0);
    tova::scroll_step();
    advance_scroll();  // the row counter was 16
    EXPECT_EQ(tova::trace.label_channel, 1);
    // The digit stood on rows 360..367 right of the trace at x = 0 and moved up one row.
    EXPECT_TRUE(cell_shows_digit(4, 359, 1, 15));
}

TEST_F(ScrollTest, RowsBelowThePenRowAreNeverDrawn) {
    tova::settings.zero_marks = 1;
    for (int step = 0; step < 500; ++step) {
        set_all_samples(static_cast<std::uint8_t>(step * 37));
        tova::scroll_step();
        if (step % 3 == 0) {
            advance_scroll();
        }
        ASSERT_EQ(count_set(0, 368, 639, 399), 0) << "step " << step;
    }
    EXPECT_GT(count_set(0, 0, 639, 367), 0);
}

}  // namespace
}  // namespace display_test
