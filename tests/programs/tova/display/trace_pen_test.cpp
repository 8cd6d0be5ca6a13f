// From a sample to a pen position, the joining of points into traces, colours and on/off.
#include <gtest/gtest.h>

#include "display_fixture.h"

namespace display_test {
namespace {

using tova::DisplayMode;

// Puts settings and a raw sample into tova's global state, calls update_pen, and checks both the
// pen record it leaves in tova::trace and the pixels on the screen. The sample is shifted right by
// the channel's range to give a deflection, which sweep mode subtracts from the zero row and
// scroll mode adds to the zero column. A pen that has not started leaves one pixel; after that
// each update joins the new point to the last one. The order of updates within a test therefore
// matters, because the pens carry their state from one call to the next.
struct SweepCase {
    std::uint16_t zero;
    std::uint16_t range;
    std::uint8_t sample;
    std::uint16_t y;
};

class SweepMapping : public DisplayTest, public ::testing::WithParamInterface<SweepCase> {};

TEST_P(SweepMapping, PenPointLiesAtTheMappedRow) {
    const SweepCase c = GetParam();
    tova::settings.enable_mask.store(0x01);
    tova::settings.sweep_zero[0] = c.zero;
    tova::settings.channel_range[0] = c.range;
    tova::acquisition.sample_store[0].store(c.sample);

    tova::update_pen(0, DisplayMode::sweep, 200);

    EXPECT_EQ(tova::trace.pens[0].line.y2, c.y);
    EXPECT_EQ(tova::trace.pens[0].line.x2, 200);
    EXPECT_EQ(pixel(200, c.y), 15);
    // One lit pixel on the whole screen shows that the first update of a pen draws a point and no
    // line from an older position.
    EXPECT_EQ(count_set(0, 0, 639, 399), 1);
}

// The row is the zero minus the sample shifted right by the range: 128 >> 3 is 16, and 46 - 16
// gives 30. A result above the screen stops at row 0, as in 100 - 255. From range 8 on, the
// deflection is 0 for any sample.
INSTANTIATE_TEST_SUITE_P(Cases, SweepMapping,
                         ::testing::Values(SweepCase{46, 3, 0, 46},       // default channel 1
                                           SweepCase{46, 3, 128, 30},     // d = 16
                                           SweepCase{46, 3, 255, 15},     // d = 31
                                           SweepCase{100, 0, 255, 0},     // above the top: row 0
                                           SweepCase{200, 7, 127, 200},   // range 7: on the zero
                                           SweepCase{200, 7, 128, 199},   // range 7: one pixel up
                                           SweepCase{200, 8, 255, 200},   // damaged ranges: no
                                           SweepCase{200, 15, 255, 200},  // deflection, no
                                           SweepCase{200, 0xFFFF, 255, 200}));  // shift of 8+

struct ScrollCase {
    std::uint16_t zero;
    std::uint16_t range;
    std::uint8_t sample;
    std::uint16_t x;
};

class ScrollMapping : public DisplayTest, public ::testing::WithParamInterface<ScrollCase> {};

// In scroll mode the deflection moves the pen along x, and the row stays 367 whatever the sample
// is.
TEST_P(ScrollMapping, PenPointLiesOnThePenRowAtTheMappedColumn) {
    const ScrollCase c = GetParam();
    tova::settings.enable_mask.store(0x01);
    tova::settings.scroll_zero[0] = c.zero;
    tova::settings.channel_range[0] = c.range;
    tova::acquisition.sample_store[0].store(c.sample);

    tova::update_pen(0, DisplayMode::scroll, 0);

    EXPECT_EQ(tova::trace.pens[0].line.x2, c.x);
    EXPECT_EQ(tova::trace.pens[0].line.y2, 367);
    EXPECT_EQ(pixel(c.x, 367), 15);
}

// The deflection is added here: 560 + (255 >> 3) is 591. Sums past the right edge stop at column
// 639, so 600 + 255 and 639 + 1 both end there.
INSTANTIATE_TEST_SUITE_P(Cases, ScrollMapping,
                         ::testing::Values(ScrollCase{0, 3, 0, 0}, ScrollCase{560, 3, 255, 591},
                                           ScrollCase{600, 0, 255, 639},  // right edge clamp
                                           ScrollCase{639, 0, 1, 639}, ScrollCase{100, 7, 128, 101},
                                           ScrollCase{100, 9, 255, 100}));

// In sweep mode a zero row past the bottom is not pulled back onto the screen, so nothing is
// drawn. Each pen is updated twice because the first call takes the point path and the second the
// line path, and both have to reject the row. Scroll mode differs: it clamps the column to 639.
TEST_F(DisplayTest, DamagedZeroPositionsStayOffTheScreenOrAtItsEdge) {
    tova::settings.enable_mask.store(0x03);
    tova::settings.sweep_zero[0] = 0xFFFF;
    tova::settings.sweep_zero[1] = 400;
    set_all_samples(0);
    tova::update_pen(0, DisplayMode::sweep, 10);
    tova::update_pen(1, DisplayMode::sweep, 10);
    tova::update_pen(0, DisplayMode::sweep, 11);
    tova::update_pen(1, DisplayMode::sweep, 11);
    tova::settings.zero_marks = 1;
    tova::draw_zero_dots(DisplayMode::sweep, 20);
    EXPECT_EQ(count_set(0, 0, 639, 399), 0);

    tova::settings.scroll_zero[0] = 0xFFFF;
    tova::update_pen(0, DisplayMode::scroll, 0);
    EXPECT_EQ(tova::trace.pens[0].line.x2, 639);
}

// Both channels get the same zero and sample, so they meet at row 46 - (80 >> 3) = 36, where
// colours 1 and 2 combine to 3.
TEST_F(DisplayTest, CrossingPensOrTheirColours) {
    tova::settings.enable_mask.store(0x03);
    tova::settings.channel_colour[0] = 1;
    tova::settings.channel_colour[1] = 2;
    tova::settings.sweep_zero[1] = tova::settings.sweep_zero[0];
    set_all_samples(80);
    const std::uint16_t y = tova::sweep_y(46, tova::deflection(80, 3));

    tova::update_pen(0, DisplayMode::sweep, 7);
    tova::update_pen(1, DisplayMode::sweep, 7);

    EXPECT_EQ(pixel(7, y), 3);
}

TEST_F(DisplayTest, ChannelSwitchedOffAndOnBeginsWithALonePixel) {
    tova::settings.enable_mask.store(0x01);
    tova::acquisition.sample_store[0].store(0);  // y = 46
    tova::update_pen(0, DisplayMode::sweep, 10);
    ASSERT_EQ(tova::trace.pens[0].started, 1);

    // The update made while the channel is off is what clears started. The next enabled update
    // then begins afresh instead of drawing from column 10 to column 20.
    tova::settings.enable_mask.store(0x00);
    tova::update_pen(0, DisplayMode::sweep, 11);
    EXPECT_EQ(tova::trace.pens[0].started, 0);

    tova::settings.enable_mask.store(0x01);
    tova::acquisition.sample_store[0].store(255);  // y = 15
    tova::update_pen(0, DisplayMode::sweep, 20);

    EXPECT_EQ(pixel(10, 46), 15);
    EXPECT_EQ(pixel(20, 15), 15);
    // No line joins the point where the channel stopped to the one where it came back.
    EXPECT_EQ(count_set(0, 0, 639, 399), 2);
}

TEST_F(DisplayTest, JoinsEachPointToThePreviousOneWithBothEnds) {
    tova::settings.enable_mask.store(0x01);
    tova::acquisition.sample_store[0].store(0);
    tova::update_pen(0, DisplayMode::sweep, 30);
    tova::acquisition.sample_store[0].store(255);
    tova::update_pen(0, DisplayMode::sweep, 30);

    // Rows 15 to 46 with both ends counted make 32 pixels, and the same count over the full screen
    // shows that nothing else was lit.
    EXPECT_EQ(count_set(30, 15, 30, 46), 32);
    EXPECT_EQ(count_set(0, 0, 639, 399), 32);
}

// All three updates use column 5, so the segments are vertical and overlap in one pixel. The first
// runs from row 46 to 30 in colour 2, the second from row 30 to 15 in colour 4, and row 30 holds 2
// | 4 = 6.
TEST_F(DisplayTest, ColourChangeAppliesFromTheNextPoint) {
    tova::settings.enable_mask.store(0x01);
    tova::settings.channel_colour[0] = 2;
    tova::acquisition.sample_store[0].store(0);  // y = 46
    tova::update_pen(0, DisplayMode::sweep, 5);
    tova::acquisition.sample_store[0].store(128);  // y = 30
    tova::update_pen(0, DisplayMode::sweep, 5);

    tova::settings.channel_colour[0] = 4;
    tova::acquisition.sample_store[0].store(255);  // y = 15
    tova::update_pen(0, DisplayMode::sweep, 5);

    EXPECT_EQ(tova::trace.pens[0].line.colour, 4);
    for (int y = 31; y <= 46; ++y) {
        EXPECT_EQ(pixel(5, y), 2) << "y " << y;  // drawn before the change, left alone
    }
    EXPECT_EQ(pixel(5, 30), 6);  // the shared point: ORed by both segments
    for (int y = 15; y <= 29; ++y) {
        EXPECT_EQ(pixel(5, y), 4) << "y " << y;
    }
}

// Index 36 and even 0xFFFF give the same 60000 as index 35, so an index that is too large never
// reads past the values.
TEST_F(DisplayTest, SpeedIndexBeyondTheTableReadsItsLastValue) {
    tova::settings.speed_index = 35;
    EXPECT_EQ(tova::current_speed(), 60000);
    tova::settings.speed_index = 36;
    EXPECT_EQ(tova::current_speed(), 60000);
    tova::settings.speed_index = 0xFFFF;
    EXPECT_EQ(tova::current_speed(), 60000);
    tova::settings.speed_index = 0;
    EXPECT_EQ(tova::current_speed(), 1);
    tova::settings.speed_index = 8;
    EXPECT_EQ(tova::current_speed(), 10);
}

}  // namespace
}  // namespace display_test
