// The hardware scroll: incoming lines cleared, the new origin, the GDC write inside one horizontal
// blanking interval with interrupts masked, and the picture that results.
#include <gtest/gtest.h>

#include <memory>

#include "gfx_fixture.h"
#include "machine/frame.h"
#include "machine/graphics/compose.h"
#include "platform/platform.h"

namespace gfx_test {
namespace {

// Runs the scroll routine against the machine model and checks its traces in plane bytes, the
// stored display origin, the recorded GDC writes and the composed picture. Every case runs twice,
// with and without the GRCG path, through the Boolean test parameter. The origin is a byte offset
// shared by scrolling, clearing and drawing. It moves 80 bytes per line and wraps at 32768, so
// many cases place it just before that seam.
class Scroll : public BothPaths {
  protected:
    const std::vector<machine::GdcWrite>& gdc_writes() {
        return gfx_.machine().graphics().gdc().writes();
    }
};

// Only counts from 1 to 399 scroll. Interrupts are switched off before each call because even a
// rejected count must return with them on, just as a real scroll does.
TEST_P(Scroll, OutOfRangeCountsChangeNothing) {
    gfx_.fill_planes(0x5A);
    tova::gfx_state.display_origin = 160;
    gfx_.machine().graphics().gdc().clear_writes();
    for (const int n : {0, 400, 401, 0xFFFF}) {
        platform::disable_interrupts();
        tova::gfx_scroll(static_cast<std::uint16_t>(n));
        EXPECT_TRUE(gfx_.machine().interrupts_enabled()) << n;
    }
    EXPECT_TRUE(gfx_.all_planes_equal(0x5A));
    EXPECT_EQ(tova::gfx_state.display_origin, 160);
    EXPECT_TRUE(gdc_writes().empty());
}

// The visible picture is 400 lines of 80 bytes, offsets 0 to 31999, so the line coming in from
// below starts at 32000. It has to be cleared before the start moves, or old hidden bytes would
// show.
TEST_P(Scroll, OneLineFromTheTopClearsTheIncomingLineAndMovesTheStart) {
    gfx_.fill_planes(0xFF);
    gfx_.machine().graphics().gdc().clear_writes();
    tova::gfx_scroll(1);
    for (std::size_t k = 0; k < 4; ++k) {
        for (std::uint32_t offset = 0; offset < 32768; ++offset) {
            const bool cleared = offset >= 32000 && offset < 32080;
            ASSERT_EQ(gfx_.byte(k, offset), cleared ? 0x00 : 0xFF) << k << " " << offset;
        }
    }
    EXPECT_EQ(tova::gfx_state.display_origin, 80);
    gfx_.expect_grcg_at_rest();
    EXPECT_TRUE(gfx_.machine().interrupts_enabled());

    const std::vector<machine::GdcWrite>& w = gdc_writes();
    ASSERT_EQ(w.size(), 5U);
    EXPECT_TRUE(w[0].is_command);
    EXPECT_EQ(w[0].value, 0x70);
    // The start address goes out in words: origin 80 is word 40, 0x28. The last two bytes carry
    // the 400 displayed lines shifted left by four, 0x1900, low byte first.
    const std::uint8_t expected[4] = {0x28, 0x00, 0x00, 0x19};
    const auto line_of = [](machine::MachineTime t) {
        return t.time_since_epoch() / machine::GraphicGdc::kLinePeriod;
    };
    for (std::size_t i = 0; i < 5; ++i) {
        if (i > 0) {
            EXPECT_FALSE(w[i].is_command);
            EXPECT_EQ(w[i].value, expected[i - 1]);
            EXPECT_EQ(w[i].ram_index, static_cast<int>(i - 1));
        }
        EXPECT_TRUE(w[i].in_horizontal_blanking) << i;
        EXPECT_FALSE(w[i].interrupts_enabled) << i;
        // Equal quotients mean that all five writes fell in the same display line. Being in
        // blanking alone would not prove this, since each write could have hit a different
        // interval.
        EXPECT_EQ(line_of(w[i].time), line_of(w[0].time)) << "one blanking interval";
    }
    EXPECT_EQ(gfx_.machine().graphics().display_start(), 80);
}

TEST_P(Scroll, TheImBitFollowsTheGdcClockFlag) {
    GfxMachine fast(GetParam(), true);
    fast.machine().graphics().gdc().clear_writes();
    tova::gfx_scroll(1);
    const auto& w = fast.machine().graphics().gdc().writes();
    ASSERT_EQ(w.size(), 5U);
    // 0x59 is the 0x19 of the normal case with bit 6 added; the line count in the lower bits is
    // unchanged.
    EXPECT_EQ(w[4].value, 0x59);
}

TEST_P(Scroll, TheOriginWrapsAtTheEndOfThePlanes) {
    // 409 lines of 80 bytes give 32720. One more gives 32800, which wraps to 32, and the GDC then
    // receives word 16.
    for (int i = 0; i < 409; ++i) {
        tova::gfx_scroll(1);
    }
    EXPECT_EQ(tova::gfx_state.display_origin, 32720);
    tova::gfx_scroll(1);
    EXPECT_EQ(tova::gfx_state.display_origin, 32);
    EXPECT_EQ(gfx_.machine().graphics().display_start(), 32);
    const auto& ram = gfx_.machine().graphics().gdc().parameter_ram();
    EXPECT_EQ(ram[0], 16);
    EXPECT_EQ(ram[1], 0);
}

TEST_P(Scroll, ClearingAndDrawingFollowTheWrap) {
    tova::gfx_state.display_origin = 32752 - 80;
    gfx_.fill_planes(0xFF);
    tova::gfx_scroll(1);  // clears 32752 - 80 + 32000 mod 32768 = 31904, 80 bytes
    EXPECT_EQ(tova::gfx_state.display_origin, 32752);
    for (std::uint32_t offset = 31900; offset < 31990; ++offset) {
        const bool cleared = offset >= 31904 && offset < 31984;
        ASSERT_EQ(gfx_.byte(3, offset), cleared ? 0x00 : 0xFF) << offset;
    }
    tova::gfx_clear();
    // Colour 8 sets plane 3 alone. The top line starts at 32752, so 16 of its bytes lie before the
    // seam and 64 after it, ending at offset 63; byte 64 already belongs to the next line.
    tova::gfx_draw_line({0, 0, 639, 0, 8});
    EXPECT_EQ(gfx_.byte(3, 32767), 0xFF);
    EXPECT_EQ(gfx_.byte(3, 63), 0xFF);
    EXPECT_EQ(gfx_.byte(3, 64), 0x00);
    // Clearing across the seam: 32752 + 32000 wraps to 31984; 10 lines reach past 32767.
    gfx_.fill_planes(0xFF);
    tova::gfx_state.display_origin = 32752 - 16;
    tova::gfx_scroll(10);  // first = 31968, 800 bytes: 31968-32767
    EXPECT_EQ(gfx_.byte(0, 31967), 0xFF);
    EXPECT_EQ(gfx_.byte(0, 31968), 0x00);
    EXPECT_EQ(gfx_.byte(0, 32767), 0x00);
    EXPECT_EQ(gfx_.byte(0, 0), 0xFF);
    tova::gfx_state.display_origin = 32752;
    gfx_.fill_planes(0xFF);
    tova::gfx_scroll(10);  // first = 31984, 800 bytes: 31984-32767 and 0-15
    EXPECT_EQ(gfx_.byte(1, 31983), 0xFF);
    EXPECT_EQ(gfx_.byte(1, 31984), 0x00);
    EXPECT_EQ(gfx_.byte(1, 15), 0x00);
    EXPECT_EQ(gfx_.byte(1, 16), 0xFF);
}

TEST_P(Scroll, ScrollingBy399KeepsOnlyTheFormerBottomLine) {
    for (int y = 0; y < 400; ++y) {
        // Colours run from 1 to 15 and skip 0, so every line is lit. The bottom line gets 1 + 399
        // % 15 = 10, which must turn up in row 0 with nothing lit below it.
        tova::gfx_draw_line({0, static_cast<std::uint16_t>(y), 639, static_cast<std::uint16_t>(y),
                             static_cast<std::uint16_t>(1 + y % 15)});
    }
    tova::gfx_scroll(399);
    for (int x = 0; x < 640; ++x) {
        ASSERT_EQ(gfx_.pixel(x, 0), 1 + 399 % 15) << x;
    }
    EXPECT_EQ(gfx_.lit().size(), 640U);
}

TEST_P(Scroll, ComposedFrameShowsThePlanesFromTheNewStart) {
    tova::gfx_draw_line({0, 0, 639, 399, 12});
    tova::gfx_draw_char({300, 396, '5', 3});  // partly below the screen
    for (int i = 0; i < 37; ++i) {
        // Steps vary from 1 to 13 lines, and a line drawn after each one mixes new pixels with
        // scrolled ones at many origins.
        tova::gfx_scroll(static_cast<std::uint16_t>(1 + i * 7 % 13));
        tova::gfx_draw_line({static_cast<std::uint16_t>(i * 17), 399, 639, 380, 5});
    }
    auto frame = std::make_unique<machine::Frame>();
    machine::compose_graphics(gfx_.machine(), *frame);
    const machine::Palette& palette = gfx_.machine().graphics().palette();
    int lit = 0;
    for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 640; ++x) {
            const int colour = gfx_.pixel(x, y);
            lit += colour != 0 ? 1 : 0;
            ASSERT_EQ(frame->at(x, y), palette.rgb(static_cast<std::size_t>(colour)))
                << x << "," << y;
        }
    }
    // Guards against a blank screen, which would match a blank frame and pass the loop above.
    EXPECT_GT(lit, 1000);
}

INSTANTIATE_TEST_SUITE_P(Gfx, Scroll, ::testing::Bool(), path_name);

}  // namespace
}  // namespace gfx_test
