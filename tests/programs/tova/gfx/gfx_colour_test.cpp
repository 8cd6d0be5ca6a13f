// Colour selection in draw and erase mode, its cache, the GRCG programming, addressing, start-up
// and the clear.
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "gfx_fixture.h"
#include "machine/io_bus.h"

namespace gfx_test {
namespace {

using machine::PortAccess;
using tova::PointRecord;

// Checks how a colour and a draw or erase mode become plane writes, both by the pixels that result
// and by the recorded port traffic. Colours runs on the GRCG and the direct path and looks mostly
// at pixels and tova::gfx_state; GrcgProgramming and DirectPath compare the port writes of one
// path. The tests share one theme: the last selected colour is cached in gfx_state, so whatever
// disturbs the hardware tiles, such as a clear, has to leave them matching that cache.
PortAccess out(std::uint16_t port, std::uint8_t value) {
    return PortAccess{PortAccess::Kind::write, port, value};
}

class Colours : public BothPaths {};

// Drawing sets bits and erasing removes only the bits named: 2 | 5 is 7, 7 without 1 is 6, and 6
// without 15 is 0.
TEST_P(Colours, DrawOrsAndEraseAndNotsTheColour) {
    gfx_.set_pixel(8, 8, 2);
    tova::gfx_draw_point({8, 8, 5});
    EXPECT_EQ(gfx_.pixel(8, 8), 7);
    tova::gfx_erase_point({8, 8, 1});
    EXPECT_EQ(gfx_.pixel(8, 8), 6);
    tova::gfx_erase_point({8, 8, 0x0F});
    EXPECT_EQ(gfx_.pixel(8, 8), 0);
    gfx_.expect_grcg_at_rest();
}

// Only the low four bits pick planes, so 0x10 changes no pixel in either mode and the 9 stays. The
// last call is a draw because an erase resets draw_colour.
TEST_P(Colours, AColourWithoutLowBitsSelectsNoPlane) {
    gfx_.set_pixel(3, 3, 9);
    tova::gfx_draw_line({0, 0, 100, 100, 0x10});
    tova::gfx_erase_point({3, 3, 0x10});
    tova::gfx_draw_char({200, 200, '8', 0x10});
    EXPECT_EQ(gfx_.lit(), (PixelSet{{3, 3}}));
    EXPECT_EQ(gfx_.pixel(3, 3), 9);
    EXPECT_EQ(tova::gfx_state.draw_colour, 0x10) << "the whole byte is cached";
}

// The second point has the cached colour 6, so it relies on the selection left in place by the
// first. If the clear spoiled that selection without restoring it, the point would come out wrong.
// The erase half repeats this with 15 without 2, which is 13.
TEST_P(Colours, TheSelectionSurvivesAClear) {
    tova::gfx_draw_point({0, 0, 6});
    tova::gfx_clear();
    gfx_.expect_grcg_at_rest();
    EXPECT_EQ(tova::gfx_state.draw_colour, 6);
    tova::gfx_draw_point({1, 0, 6});
    EXPECT_EQ(gfx_.lit(), (PixelSet{{1, 0}}));
    EXPECT_EQ(gfx_.pixel(1, 0), 6);
    tova::gfx_erase_point({2, 0, 2});
    tova::gfx_clear();
    gfx_.set_pixel(2, 0, 15);
    tova::gfx_erase_point({2, 0, 2});
    EXPECT_EQ(gfx_.pixel(2, 0), 13) << "erase mode still erases after the clear";
}

// The visible screen takes 400 * 80 = 32000 bytes of each 32768-byte plane, and the clear has to
// reach the rest as well, since a moved origin can bring those bytes into view.
TEST_P(Colours, ClearZeroesEveryByteIncludingTheHiddenOnesAndKeepsTheOrigin) {
    gfx_.fill_planes(0xA5);
    tova::gfx_state.display_origin = 4000;
    tova::gfx_clear();
    EXPECT_TRUE(gfx_.all_planes_equal(0x00));
    EXPECT_EQ(tova::gfx_state.display_origin, 4000);
    EXPECT_EQ(tova::gfx_state.line_pattern, 0xFF);
    gfx_.expect_grcg_at_rest();
}

TEST_P(Colours, AddressesFromTheRowTableAndTheOrigin) {
    struct Case {
        std::uint16_t origin, x, y, offset;
        std::uint8_t mask;
    };
    // The offset is (origin + y * 80 + x / 8) modulo 32768 and the mask is 0x80 >> (x % 8). With
    // origin 32752, x = 127 gives 32767 and x = 128 wraps to 0. Row 408 lies below the visible
    // screen but still has an address.
    const Case cases[] = {
        {0, 0, 0, 0, 0x80},           {0, 639, 399, 31999, 0x01}, {32752, 0, 1, 64, 0x80},
        {32752, 127, 0, 32767, 0x01}, {32752, 128, 0, 0, 0x80},   {80, 9, 0, 81, 0x40},
        {0, 0, 408, 32640, 0x80},
    };
    for (const Case& c : cases) {
        tova::gfx_state.display_origin = c.origin;
        const tova::VramAddress a = tova::vram_address(c.x, c.y);
        EXPECT_EQ(a.offset, c.offset) << c.origin << " " << c.x << "," << c.y;
        EXPECT_EQ(a.mask, c.mask);
    }
}

TEST_P(Colours, StartPutsTheScreenInSixteenColoursAndResetsTheState) {
    // These fields are made dirty first, so that the values checked below can only come from
    // gfx_start and not from the fixture's own start.
    tova::gfx_state.display_origin = 800;
    tova::gfx_state.draw_colour = 3;
    tova::gfx_state.line_pattern = 0x0F;
    gfx_.machine().io().start_recording();
    tova::gfx_start();
    const std::vector<PortAccess> bus = gfx_.machine().io().stop_recording();
    EXPECT_EQ(bus, (std::vector<PortAccess>{out(0x6A, 0x01)})) << "no GRCG, GDC or palette writes";
    EXPECT_EQ(tova::gfx_state.display_origin, 0);
    EXPECT_EQ(tova::gfx_state.draw_colour, 0);
    EXPECT_EQ(tova::gfx_state.line_pattern, 0xFF);
    EXPECT_EQ(tova::gfx_state.grcg_present, GetParam());
    const machine::Graphics& g = gfx_.machine().graphics();
    EXPECT_TRUE(g.palette().analog_mode());
    EXPECT_TRUE(g.display_enabled());
    EXPECT_EQ(g.display_mode(), 0xC0);
    EXPECT_EQ(g.display_start(), 0);
}

INSTANTIATE_TEST_SUITE_P(Gfx, Colours, ::testing::Bool(), path_name);

class GrcgProgramming : public ::testing::Test {
  protected:
    // Takes a plain function pointer, so the lambdas passed in must not capture anything.
    std::vector<PortAccess> record(void (*operation)()) {
        gfx_.machine().io().start_recording();
        operation();
        return gfx_.machine().io().stop_recording();
    }
    GfxMachine gfx_{true};
};

TEST_F(GrcgProgramming, SelectionWritesTheModeAndFourTilesOnlyWhenTheColourChanges) {
    const std::vector<PortAccess> first = record([] {
        tova::gfx_draw_point(PointRecord{1, 1, 5});
    });
    // The first 0xCA and the four tiles are the selection; the second 0xCA and the 0x00 switch the
    // GRCG on and off around the pixel write. With colour 5 again only that last pair remains.
    EXPECT_EQ(first, (std::vector<PortAccess>{out(0x7C, 0xCA), out(0x7E, 0xFF), out(0x7E, 0xFF),
                                              out(0x7E, 0xFF), out(0x7E, 0xFF), out(0x7C, 0xCA),
                                              out(0x7C, 0x00)}));
    const std::vector<PortAccess> again = record([] {
        tova::gfx_draw_point(PointRecord{2, 1, 5});
    });
    EXPECT_EQ(again, (std::vector<PortAccess>{out(0x7C, 0xCA), out(0x7C, 0x00)}));
}

TEST_F(GrcgProgramming, ModeBytesAndTilesOfEachColourAndMode) {
    struct Case {
        bool erase;
        std::uint8_t colour, mode, tile;
    };
    // The mode byte is 0xC0 plus the inverted low four bits of the colour, because a set bit there
    // shuts a plane out: colour 5 gives 0xCA and 0x10 gives 0xCF. Draw and erase share this rule
    // and differ only in the tile, 0xFF against 0x00.
    const Case cases[] = {
        {false, 1, 0xCE, 0xFF}, {false, 5, 0xCA, 0xFF}, {false, 15, 0xC0, 0xFF},
        {true, 15, 0xC0, 0x00}, {true, 4, 0xCB, 0x00},  {false, 0x10, 0xCF, 0xFF},
    };
    for (const Case& c : cases) {
        tova::select_colour(c.erase ? tova::DrawMode::erase : tova::DrawMode::draw, c.colour);
        EXPECT_EQ(tova::gfx_state.grcg_mode, c.mode) << int{c.colour};
        EXPECT_EQ(tova::gfx_state.grcg_tile, c.tile);
        EXPECT_EQ(gfx_.planes().grcg_mode(), c.mode);
        for (std::uint8_t t : gfx_.planes().grcg_tiles()) {
            EXPECT_EQ(t, c.tile);
        }
        // select_colour leaves the GRCG switched on, as the mode check above shows, so the loop
        // turns it off itself before the next case.
        platform::port_out(0x7C, 0x00);
    }
}

// Both modes use the same four tile registers, so selecting one mode sets the other's cached
// colour to 0. That is why the third operation loads tiles again although it repeats the first,
// and only the fourth finds its colour cached.
TEST_F(GrcgProgramming, SwitchingModesForgetsTheOtherModesColour) {
    auto tile_writes = [](const std::vector<PortAccess>& bus) {
        return std::count_if(bus.begin(), bus.end(),
                             [](const PortAccess& a) { return a.port == 0x7E; });
    };
    EXPECT_EQ(tile_writes(record([] { tova::gfx_draw_point(PointRecord{1, 1, 3}); })), 4);
    EXPECT_EQ(tile_writes(record([] { tova::gfx_erase_point(PointRecord{1, 1, 3}); })), 4);
    EXPECT_EQ(tova::gfx_state.draw_colour, 0);
    EXPECT_EQ(tile_writes(record([] { tova::gfx_draw_point(PointRecord{1, 1, 3}); })), 4);
    EXPECT_EQ(tova::gfx_state.erase_colour, 0);
    EXPECT_EQ(tile_writes(record([] { tova::gfx_draw_point(PointRecord{1, 1, 3}); })), 0);
}

TEST_F(GrcgProgramming, ClearUsesOneGrcgPassAndRestoresTheSelectedTile) {
    tova::gfx_draw_point({0, 0, 2});
    const std::vector<PortAccess> bus = record([] { tova::gfx_clear(); });
    // The clear overwrites the tiles with 0x00 and then puts 0xFF back with the mode already at
    // 0x00. Without that, the next point in colour 2 would hit the cache, skip the tile writes and
    // draw with zero tiles.
    EXPECT_EQ(bus, (std::vector<PortAccess>{out(0x7C, 0xC0), out(0x7E, 0x00), out(0x7E, 0x00),
                                            out(0x7E, 0x00), out(0x7E, 0x00), out(0x7C, 0x00),
                                            out(0x7E, 0xFF), out(0x7E, 0xFF), out(0x7E, 0xFF),
                                            out(0x7E, 0xFF)}));
}

TEST(DirectPath, NoGrcgPortIsProgrammedAndThePlanesOfTheColourAreListed) {
    GfxMachine gfx(false);
    gfx.machine().io().start_recording();
    tova::gfx_draw_point({0, 0, 0x0A});
    tova::gfx_erase_line({0, 0, 10, 0, 0x03});
    tova::gfx_clear();
    const std::vector<PortAccess> bus = gfx.machine().io().stop_recording();
    for (const PortAccess& a : bus) {
        EXPECT_NE(a.port, 0x7E);
        if (a.port == 0x7C) {
            EXPECT_EQ(a.value, 0x00);
        }
    }
    // The list belongs to the last selection, erase colour 3, whose bits 0 and 1 name two planes.
    // Colour 0x0A also has two bits, so the count alone would not tell them apart; the addresses
    // do. The clear leaves the list and the operation unchanged.
    EXPECT_EQ(tova::gfx_state.write_plane_count, 2);
    EXPECT_EQ(tova::gfx_state.write_planes[0], 0xA800);
    EXPECT_EQ(tova::gfx_state.write_planes[1], 0xB000);
    EXPECT_EQ(tova::gfx_state.plane_op, tova::PlaneOp::bit_and_not);
    EXPECT_EQ(tova::gfx_state.grcg_mode, 0x00);
}

}  // namespace
}  // namespace gfx_test
