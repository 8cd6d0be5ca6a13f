// Lines and points: the pixels of the fixed-point DDA, range checks, draw and erase.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "gfx_fixture.h"
#include "machine/io_bus.h"

namespace gfx_test {
namespace {

using tova::LineRecord;
using tova::PointRecord;

// The pixels a line covers, from the closed form: after i major steps the minor coordinate has
// moved floor((0x8000 + i * slope) / 65536) towards the end, with the slope truncated to 16 bits.
PixelSet reference_line(int x1, int y1, int x2, int y2) {
    const int adx = std::abs(x2 - x1);
    const int ady = std::abs(y2 - y1);
    const int sx = x2 >= x1 ? 1 : -1;
    const int sy = y2 >= y1 ? 1 : -1;
    // The axis with the longer distance advances one pixel per step, and ties go to x. The shorter
    // axis moves by the slope, a fraction in 65536ths that stays below one pixel.
    const bool x_major = adx >= ady;
    const int major = x_major ? adx : ady;
    const int minor = x_major ? ady : adx;
    // Equal distances would give 65536, which does not fit 16 bits, so 0xFFFF stands in. Over
    // screen lengths the starting half hides the difference, and step i still moves exactly i.
    // This branch also takes the single-point line, where the division would be by zero.
    const std::uint64_t slope =
        adx == ady ? 0xFFFF
                   : (static_cast<std::uint64_t>(minor) << 16) / static_cast<std::uint64_t>(major);
    PixelSet pixels;
    // For (0,0) to (4,1) the slope is 0x4000, so the sums are 0x8000, 0xC000, 0x10000, 0x14000 and
    // 0x18000, and the minor moves are 0, 0, 1, 1, 1. A half is rounded towards the end point, so
    // the same line drawn backwards has (2,0) where this one has (2,1).
    for (int i = 0; i <= major; ++i) {
        const auto moved = static_cast<int>((0x8000 + static_cast<std::uint64_t>(i) * slope) >> 16);
        pixels.insert(x_major ? Pixel{x1 + sx * i, y1 + sy * moved}
                              : Pixel{x1 + sx * moved, y1 + sy * i});
    }
    return pixels;
}

// The pixels are a set, so a case fixes which pixels are covered but not the order in which they
// are drawn.
struct LineCase {
    LineRecord line;
    PixelSet pixels;
};

// The pixel lists of the line rules, with their reverses where the two differ.
const LineCase kLineCases[] = {
    {{0, 0, 4, 1, 1}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}}},
    {{4, 1, 0, 0, 1}, {{4, 1}, {3, 1}, {2, 0}, {1, 0}, {0, 0}}},
    {{0, 0, 2, 1, 1}, {{0, 0}, {1, 1}, {2, 1}}},
    {{2, 1, 0, 0, 1}, {{2, 1}, {1, 0}, {0, 0}}},
    {{0, 0, 1, 4, 1}, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {1, 4}}},
    {{1, 4, 0, 0, 1}, {{1, 4}, {1, 3}, {0, 2}, {0, 1}, {0, 0}}},
    {{10, 10, 13, 12, 1}, {{10, 10}, {11, 11}, {12, 11}, {13, 12}}},
    {{13, 12, 10, 10, 1}, {{13, 12}, {12, 11}, {11, 11}, {10, 10}}},
    {{0, 0, 6, 1, 1}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 1}, {5, 1}, {6, 1}}},
    {{6, 1, 0, 0, 1}, {{6, 1}, {5, 1}, {4, 1}, {3, 1}, {2, 0}, {1, 0}, {0, 0}}},
    {{7, 9, 7, 9, 1}, {{7, 9}}},
    {{0, 0, 3, 3, 1}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
    {{3, 3, 0, 0, 1}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
    {{639, 0, 636, 3, 1}, {{639, 0}, {638, 1}, {637, 2}, {636, 3}}},
};

class Lines : public BothPaths {};

TEST_P(Lines, EdgeCasePixelListsForwardAndReverse) {
    for (const LineCase& c : kLineCases) {
        // lit() reads the whole screen, so the previous case has to be wiped first.
        tova::gfx_clear();
        tova::gfx_draw_line(c.line);
        EXPECT_EQ(gfx_.lit(), c.pixels)
            << c.line.x1 << "," << c.line.y1 << " to " << c.line.x2 << "," << c.line.y2;
        // Checks the formula against the hand-written list too, which lets the random test use the
        // formula alone as its reference.
        EXPECT_EQ(c.pixels, reference_line(c.line.x1, c.line.y1, c.line.x2, c.line.y2));
        gfx_.expect_grcg_at_rest();
    }
}

// The row and the column share pixel (639, 200), so the total is 640 + 400 - 1 = 1039 and the
// shared pixel holds 1 | 2 = 3. The column check tests only bit 2 so that it also accepts that
// pixel.
TEST_P(Lines, FullRowAndFullColumn) {
    tova::gfx_draw_line({0, 200, 639, 200, 1});
    tova::gfx_draw_line({639, 0, 639, 399, 2});
    const PixelSet lit = gfx_.lit();
    EXPECT_EQ(lit.size(), 640U + 400U - 1U);
    for (int x = 0; x < 640; ++x) {
        ASSERT_EQ(gfx_.pixel(x, 200), x == 639 ? 3 : 1) << x;
    }
    for (int y = 0; y < 400; ++y) {
        ASSERT_NE(gfx_.pixel(639, y) & 2, 0) << y;
    }
}

TEST_P(Lines, SeededRandomLinesMatchTheClosedForm) {
    std::mt19937 random(1234);
    std::uniform_int_distribution<int> x(0, 639);
    std::uniform_int_distribution<int> y(0, 399);
    std::uniform_int_distribution<int> near(-40, 40);
    for (int n = 0; n < 60; ++n) {
        const int x1 = x(random);
        const int y1 = y(random);
        // Half of them short, as the traces draw them.
        const int x2 = n % 2 == 0 ? x(random) : std::clamp(x1 + near(random), 0, 639);
        const int y2 = n % 2 == 0 ? y(random) : std::clamp(y1 + near(random), 0, 399);
        tova::gfx_clear();
        tova::gfx_draw_line({static_cast<std::uint16_t>(x1), static_cast<std::uint16_t>(y1),
                             static_cast<std::uint16_t>(x2), static_cast<std::uint16_t>(y2), 9});
        ASSERT_EQ(gfx_.lit(), reference_line(x1, y1, x2, y2))
            << x1 << "," << y1 << " to " << x2 << "," << y2;
    }
}

// 640 and 400 are the first values off the screen, and 0xFFFF is what -1 becomes in an unsigned
// field. A line with one bad end is dropped whole, not clipped to its visible part.
TEST_P(Lines, AnyEndOffTheScreenDrawsNothingAndLeavesTheGrcgOff) {
    const LineRecord lines[] = {
        {640, 0, 0, 0, 15},  {0, 400, 0, 0, 15},    {0, 0, 640, 10, 15},
        {0, 0, 10, 400, 15}, {0xFFFF, 5, 5, 5, 15}, {5, 5, 5, 0xFFFF, 15},
    };
    for (const LineRecord& line : lines) {
        for (const bool erase : {false, true}) {
            // Erasing starts from full planes and drawing from empty ones, so a single stray write
            // would show in either mode.
            gfx_.fill_planes(erase ? 0xFF : 0x00);
            gfx_.machine().io().start_recording();
            erase ? tova::gfx_erase_line(line) : tova::gfx_draw_line(line);
            const std::vector<machine::PortAccess> bus = gfx_.machine().io().stop_recording();
            EXPECT_TRUE(gfx_.all_planes_equal(erase ? 0xFF : 0x00));
            // Even a rejected line must end by writing 0x00 to port 0x7C, and this holds on the
            // direct path as well.
            ASSERT_FALSE(bus.empty());
            EXPECT_EQ(bus.back(),
                      (machine::PortAccess{machine::PortAccess::Kind::write, 0x7C, 0x00}));
            gfx_.expect_grcg_at_rest();
        }
    }
    for (const PointRecord& point :
         {PointRecord{640, 0, 15}, PointRecord{0, 400, 15}, PointRecord{0xFFFF, 0xFFFF, 15}}) {
        gfx_.fill_planes(0x00);
        gfx_.machine().io().start_recording();
        tova::gfx_draw_point(point);
        const std::vector<machine::PortAccess> bus = gfx_.machine().io().stop_recording();
        EXPECT_TRUE(gfx_.all_planes_equal(0x00));
        ASSERT_FALSE(bus.empty());
        EXPECT_EQ(bus.back(), (machine::PortAccess{machine::PortAccess::Kind::write, 0x7C, 0x00}));
    }
}

// Columns 99, 100 and 101 lie in the same byte, so the neighbours show that the pixel mask is
// respected. Colour 4 takes 0x0F to 0x0B, and 0x0F then clears the rest of the pixel. Offset 32000
// is the first byte after the 400 visible rows.
TEST_P(Lines, EraseColumnClearsOnlyTheColoursBits) {
    gfx_.fill_planes(0xFF);
    tova::gfx_erase_line({100, 0, 100, 399, 4});
    for (int y = 0; y < 400; ++y) {
        ASSERT_EQ(gfx_.pixel(100, y), 0x0B) << y;
        ASSERT_EQ(gfx_.pixel(101, y), 0x0F) << y;
    }
    tova::gfx_erase_line({100, 0, 100, 399, 0x0F});
    for (int y = 0; y < 400; ++y) {
        ASSERT_EQ(gfx_.pixel(100, y), 0) << y;
        ASSERT_EQ(gfx_.pixel(99, y), 0x0F) << y;
    }
    EXPECT_EQ(gfx_.byte(0, 32000), 0xFF) << "the hidden bytes are not touched";
}

TEST_P(Lines, DrawingMixesColourBits) {
    gfx_.set_pixel(20, 30, 6);
    tova::gfx_draw_line({10, 30, 30, 30, 1});
    EXPECT_EQ(gfx_.pixel(20, 30), 7);
    EXPECT_EQ(gfx_.pixel(21, 30), 1);
}

TEST_P(Lines, PointsDrawAndEraseOnePixel) {
    tova::gfx_draw_point({639, 399, 0x0D});
    EXPECT_EQ(gfx_.lit(), (PixelSet{{639, 399}}));
    // Row 399 starts at 31920 and column 639 is in its byte 79, at the lowest bit, which gives the
    // last visible byte.
    EXPECT_EQ(gfx_.byte(0, 31999), 0x01);
    tova::gfx_erase_point({639, 399, 0x05});
    EXPECT_EQ(gfx_.pixel(639, 399), 0x08);
    tova::gfx_draw_point({5, 5, 0});  // colour 0: nothing
    EXPECT_EQ(gfx_.lit().size(), 1U);
    // The end point of a line record drawn on its own.
    const LineRecord line{0, 0, 17, 23, 3};
    // Works only while x2, y2 and the colour sit in a line record with the same order and sizes as
    // the fields of a point record. Changing either layout breaks this use.
    tova::gfx_draw_point(*reinterpret_cast<const PointRecord*>(&line.x2));
    EXPECT_EQ(gfx_.pixel(17, 23), 3);
}

// With origin 32752 the first row fills the last 16 bytes of the plane and continues in bytes 0 to
// 63, 80 in all. The bytes just outside both ranges must stay empty.
TEST_P(Lines, LinesFollowTheOriginAcrossTheEndOfThePlanes) {
    tova::gfx_state.display_origin = 32752;
    tova::gfx_draw_line({0, 0, 639, 0, 1});
    for (std::uint32_t offset = 32752; offset < 32768; ++offset) {
        ASSERT_EQ(gfx_.byte(0, offset), 0xFF) << offset;
    }
    for (std::uint32_t offset = 0; offset < 64; ++offset) {
        ASSERT_EQ(gfx_.byte(0, offset), 0xFF) << offset;
    }
    EXPECT_EQ(gfx_.byte(0, 64), 0x00);
    EXPECT_EQ(gfx_.byte(0, 32751), 0x00);
    // A slanted line across the seam keeps its shape.
    tova::gfx_clear();
    // The first four pixels are in row 0 at offset 32767, and the next, (124, 1), is at offset 79,
    // so the step down one row crosses from the end of the plane to its start.
    tova::gfx_draw_line({120, 0, 140, 3, 2});
    EXPECT_EQ(gfx_.lit(), reference_line(120, 0, 140, 3));
    tova::gfx_draw_point({0, 1, 4});
    EXPECT_EQ(gfx_.byte(2, 64), 0x80);
}

TEST_P(Lines, PatternGivesOneBitPerPixelAlongTheLine) {
    tova::gfx_set_line_pattern(0xC3);  // 1100 0011: two on, four off, two on
    tova::gfx_draw_line({3, 10, 18, 10, 1});
    tova::gfx_draw_line({18, 20, 3, 20, 1});
    tova::gfx_draw_line({50, 0, 50, 9, 1});
    for (int i = 0; i < 16; ++i) {
        // Bit 7 of the pattern belongs to the first pixel of the line, wherever that pixel lies in
        // its byte, and the bits repeat every eight pixels. The line drawn from right to left
        // therefore starts its pattern at x = 18.
        const bool on = ((0xC3 << (i % 8)) & 0x80) != 0;
        EXPECT_EQ(gfx_.pixel(3 + i, 10) != 0, on) << i;
        EXPECT_EQ(gfx_.pixel(18 - i, 20) != 0, on) << i;
        // The column has only ten pixels, rows 0 to 9, while both rows have sixteen.
        if (i < 10) {
            EXPECT_EQ(gfx_.pixel(50, i) != 0, on) << i;
        }
    }
    EXPECT_EQ(tova::gfx_state.line_pattern, 0xC3) << "the pattern itself does not move";
}

INSTANTIATE_TEST_SUITE_P(Gfx, Lines, ::testing::Bool(), path_name);

}  // namespace
}  // namespace gfx_test
