// A hard copy printed on the modelled PR-201: the paper shows the screen's picture.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <utility>

#include "gfx/gfx.h"
#include "hardcopy/hardcopy.h"
#include "machine/frame.h"
#include "machine/graphics/compose.h"
#include "machine/machine.h"
#include "machine/printer/pr201_render.h"
#include "platform/platform.h"
#include "support/test_machine.h"

namespace {

// Fills the planes, runs a hard copy, renders the bytes the printer received as an image and
// compares that paper with the screen. The fixture writes a known pattern straight into plane
// memory and keeps its coordinates in a set, so the first two tests do not depend on the drawing
// code. The last test lets the driver draw and scroll and takes the composed frame as its
// reference. The machine must be bound before any platform or program call.
class HardCopyPrintout : public ::testing::Test {
  protected:
    HardCopyPrintout() : machine_(config()), bind_(machine_) {
        tova::reset_gfx_state();
        // A scattered pattern in every plane: pixels where (7x + 13y) mod 97 < 3.
        for (std::uint16_t y = 0; y < 400; ++y) {
            for (std::uint16_t x = 0; x < 640; ++x) {
                // 97 is prime, so the pattern does not line up with the 8-pixel bytes or the 8-
                // and 24-row bands, and a shifted or swapped band shows up.
                if ((7 * x + 13 * y) % 97 < 3) {
                    const auto offset = static_cast<std::uint16_t>(y * 80 + x / 8);
                    // The dots are spread over the four planes, so leaving out one plane loses
                    // dots. For example, (14, 0) gives 98 % 97 = 1 and lands in plane 2, byte 1,
                    // bit 0x02.
                    const std::uint16_t segment = kPlanes[(x + y) % 4];
                    // The old byte is merged in because several pattern pixels can share a byte.
                    platform::poke_byte(
                        segment, offset,
                        static_cast<std::uint8_t>(platform::peek_byte(segment, offset) |
                                                  (0x80 >> (x % 8))));
                    set_.insert({x, y});
                }
            }
        }
    }

    static machine::MachineConfig config() {
        machine::MachineConfig c;
        c.board.reset();
        return c;
    }

    static constexpr std::uint16_t kPlanes[4] = {platform::kPlane0Segment, platform::kPlane1Segment,
                                                 platform::kPlane2Segment,
                                                 platform::kPlane3Segment};

    machine::Machine machine_;
    machine::CurrentMachine bind_;
    std::set<std::pair<int, int>> set_;
};

TEST_F(HardCopyPrintout, TwentyFourDotPaperIsTheScreenDotForDot) {
    tova::hard_copy_24dot();
    const machine::PrintoutImage paper = machine::render_printout(machine_.printer().bytes());
    int inked = 0;
    for (int y = 0; y < paper.height; ++y) {
        for (int x = 0; x < paper.width; ++x) {
            // The 24-dot copy prints 16 bands of 24 rows, 384 in all. The screen's last 16 rows
            // must be missing, and any paper beyond the picture must be blank.
            const bool expected = x < 640 && y < 384 && set_.count({x, y}) != 0;
            ASSERT_EQ(paper.inked(x, y), expected) << "(" << x << ", " << y << ")";
            inked += expected ? 1 : 0;
        }
    }
    EXPECT_GT(inked, 1000);
}

TEST_F(HardCopyPrintout, EightDotPaperIsTheScreenStretchedDown) {
    tova::hard_copy_8dot();
    const machine::PrintoutImage paper = machine::render_printout(machine_.printer().bytes());
    // Screen row y lies 1/60 inch per row down the paper: 8/3 paper rows, rounded.
    for (const auto& [x, y] : set_) {
        // Adding 1 before dividing by 3 rounds to the nearest row: y = 1 gives 3 for 2.67, and y =
        // 2 gives 5 for 5.33.
        ASSERT_TRUE(paper.inked(x, (8 * y + 1) / 3)) << "(" << x << ", " << y << ")";
    }
    // The last screen row, 399, lands on paper row 1064, so this range covers the full height of
    // the picture.
    for (int y = 0; y < 1070; ++y) {
        EXPECT_FALSE(paper.inked(700, y)) << "nothing right of the screen's 640 columns";
    }
}

// The screen as the monitor shows it after the display start has run over the end of the planes
// several times, drawn and scrolled by the driver: the paper shows the same picture.
TEST(HardCopyOfAScrolledScreen, PaperMatchesTheComposedFrame) {
    machine::MachineConfig config = test_support::without_board();
    machine::Machine machine(config);
    machine::CurrentMachine bind(machine);
    tova::reset_gfx_state();
    tova::reset_hard_copy_state();
    tova::gfx_start();
    tova::gfx_set_line_pattern(0xFF);
    tova::gfx_clear();
    // 900 lines move the origin by 72000 bytes. That is two trips round the 32768-byte plane plus
    // 6464.
    for (int step = 0; step < 900; ++step) {
        tova::gfx_scroll(1);
        const auto x = static_cast<std::uint16_t>((step * 37) % 640);
        // The end column wraps too: at step 17 the line runs from 629 back to 79 and crosses most
        // of the screen.
        tova::gfx_draw_line({x, 398, static_cast<std::uint16_t>((x + 90) % 640), 399,
                             static_cast<std::uint16_t>(1 + step % 15)});
        if (step % 50 == 0) {
            tova::gfx_draw_char({static_cast<std::uint16_t>(step % 600), 392, '8', 9});
        }
    }
    // Before a wrap the origin is a multiple of 80. As 32768 is not, a remainder proves that the
    // seam was passed; here it is 64.
    ASSERT_NE(tova::gfx_state.display_origin % 80, 0) << "the start has wrapped";
    auto frame = std::make_unique<machine::Frame>();
    machine::compose_graphics(machine, *frame);
    const std::uint32_t background = machine.graphics().palette().rgb(0);

    tova::hard_copy_24dot();
    const machine::PrintoutImage paper = machine::render_printout(machine.printer().bytes());
    int inked = 0;
    for (int y = 0; y < 384; ++y) {
        for (int x = 0; x < 640; ++x) {
            // Every colour but 0 prints as a dot, so any pixel that differs from the background
            // must be inked.
            const bool shown = frame->at(x, y) != background;
            ASSERT_EQ(paper.inked(x, y), shown) << "(" << x << ", " << y << ")";
            inked += shown ? 1 : 0;
        }
    }
    EXPECT_GT(inked, 10000);
}

}  // namespace
