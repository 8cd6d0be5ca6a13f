// The graphics library over the seam: mode set-up, clear, and filled rectangles in the planes.
#include <array>
#include <vector>

#include <gtest/gtest.h>

#include "machine/machine.h"
#include "boardtest/graph.h"
#include "platform/platform.h"

namespace {

namespace graph = platform::graph;

constexpr std::array<std::uint16_t, 4> kSegments = {
    platform::kPlane0Segment, platform::kPlane1Segment, platform::kPlane2Segment,
    platform::kPlane3Segment};

// The colour of pixel (x, y): bit k from plane k.
int colour_at(int x, int y) {
    const auto offset = static_cast<std::uint16_t>(y * 80 + x / 8);
    int colour = 0;
    for (std::size_t plane = 0; plane < 4; ++plane) {
        colour |= ((platform::peek_byte(kSegments[plane], offset) >> (7 - x % 8)) & 1) << plane;
    }
    return colour;
}

class Graph : public testing::Test {
  protected:
    machine::Machine machine_{machine::MachineConfig{}};
    machine::CurrentMachine bind_{machine_};
};

TEST_F(Graph, ModeSetSelectsSixteenColoursWithTheGrcgOff) {
    machine_.io().start_recording();
    EXPECT_EQ(graph::set_video_mode(graph::kMode640x400x16), 25);
    const std::vector<machine::PortAccess> accesses = machine_.io().stop_recording();
    const std::vector<machine::PortAccess> expected = {
        {machine::PortAccess::Kind::write, 0x6A, 0x01},
        {machine::PortAccess::Kind::write, 0x7C, 0x00}};
    ASSERT_GE(accesses.size(), 2U);
    EXPECT_EQ(std::vector<machine::PortAccess>(accesses.begin(), accesses.begin() + 2), expected);
    EXPECT_TRUE(machine_.graphics().display_enabled());
    EXPECT_EQ(machine_.graphics().display_mode(), 0xC0);  // 400 lines, colour, bank 0
    // All 25 text rows: the function-key line makes way; the return to the text mode brings it
    // back.
    EXPECT_FALSE(machine_.text().screen().function_key_row_shown());
    EXPECT_EQ(graph::set_video_mode_rows(graph::kDefaultMode, 24), 24);
    EXPECT_TRUE(machine_.text().screen().function_key_row_shown());
    EXPECT_FALSE(machine_.graphics().display_enabled());
    EXPECT_EQ(graph::set_video_mode(3), 0);
}

TEST_F(Graph, ClearScreenEmptiesTextAndEveryPlane) {
    graph::set_video_mode(graph::kMode640x400x16);
    graph::set_colour(15);
    graph::fill_rectangle(0, 0, 639, 399);
    for (const char c : {'a', 'b'}) {
        platform::dos_fast_console_out(static_cast<std::uint8_t>(c));
    }
    graph::clear_screen();
    EXPECT_EQ(machine_.text().row_text(0), "");
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{639, 399}, std::pair{320, 200}}) {
        EXPECT_EQ(colour_at(x, y), 0) << x << "," << y;
    }
}

struct RectangleCase {
    std::array<std::int16_t, 4> corners;  // x1, y1, x2, y2 as passed
    std::array<int, 4> covered;           // the pixels that must take the colour, inclusive
};

class Rectangles : public Graph, public testing::WithParamInterface<RectangleCase> {};

TEST_P(Rectangles, BothCornersIncludedClippedToTheScreenAndNothingElseTouched) {
    const RectangleCase& c = GetParam();
    graph::set_video_mode(graph::kMode640x400x16);
    graph::clear_screen();
    graph::set_colour(10);  // planes 1 and 3 over a background of colour 5 (planes 0 and 2)
    graph::fill_rectangle(0, 0, 639, 399);
    graph::set_colour(5);
    graph::fill_rectangle(0, 0, 639, 399);
    EXPECT_EQ(graph::set_colour(10), 5);
    graph::fill_rectangle(c.corners[0], c.corners[1], c.corners[2], c.corners[3]);
    const auto [left, top, right, bottom] = c.covered;
    for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 640; ++x) {
            const bool inside = x >= left && x <= right && y >= top && y <= bottom;
            ASSERT_EQ(colour_at(x, y), inside ? 10 : 5) << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Rectangles,
    testing::Values(RectangleCase{{384, 36, 384, 43}, {384, 36, 384, 43}},  // one column
                    RectangleCase{{3, 5, 4, 5}, {3, 5, 4, 5}},              // inside one byte
                    RectangleCase{{7, 0, 8, 0}, {7, 0, 8, 0}},              // across a byte edge
                    RectangleCase{{100, 20, 10, 2}, {10, 2, 100, 20}},      // corners swapped
                    RectangleCase{{-5, -5, 2, 1}, {0, 0, 2, 1}},  // clipped at the top left
                    RectangleCase{{630, 390, 700, 500}, {630, 390, 639, 399}},
                    RectangleCase{{640, 0, 700, 10}, {1, 1, 0, 0}}));  // off the screen: nothing

}  // namespace
