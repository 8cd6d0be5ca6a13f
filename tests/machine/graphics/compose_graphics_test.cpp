// Composition of the graphic planes: the 400 lines from the display start, wrapping at the end of
// the planes, through the palette; black while the graphic display is off.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "machine/frame.h"
#include "machine/graphics/compose.h"
#include "machine/machine.h"
#include "platform/platform.h"

namespace machine {
namespace {

// Writes single pixels straight into the four planes, composes the picture into a fresh frame and
// compares chosen pixels with literal RGB values. The constructor selects the 16-colour palette,
// sets the mode and turns the graphic display on; these calls act on the bound machine, so bind_
// is declared after machine_, from which it is built. With the display start at 0, byte offset o
// and bit b land at x = (o % 80) * 8 + b, y = o / 80.
class ComposeGraphics : public ::testing::Test {
  protected:
    ComposeGraphics() : bind_(machine_) {
        platform::port_out(0x6A, 0x01);
        platform::crt_bios(0x42, 0xC0);
        platform::crt_bios(0x40, 0);
    }
    // Bit 0 is the leftmost pixel (mask 0x80), and bit k of the colour goes to plane k: colour 10
    // sets the pixel in planes 1 and 3 and clears it in planes 0 and 2.
    void set_pixel(std::uint16_t offset, int bit, int colour) {
        for (std::size_t k = 0; k < 4; ++k) {
            auto& byte = machine_.graphics().planes().plane(k)[offset];
            const auto m = static_cast<std::uint8_t>(0x80 >> bit);
            byte = static_cast<std::uint8_t>((colour & (1 << k)) != 0 ? byte | m : byte & ~m);
        }
    }
    void set_start_word(std::uint16_t word) {
        platform::port_out(0xA2, 0x70);
        platform::port_out(0xA0, static_cast<std::uint8_t>(word));
        platform::port_out(0xA0, static_cast<std::uint8_t>(word >> 8));
    }
    std::unique_ptr<Frame> compose() {
        auto frame = std::make_unique<Frame>();
        compose_graphics(machine_, *frame);
        return frame;
    }

    Machine machine_;
    CurrentMachine bind_;
};

TEST_F(ComposeGraphics, PixelsShowTheirColourThroughThePalette) {
    set_pixel(0, 0, 15);
    set_pixel(0, 7, 1);
    // The picture takes 400 * 80 = 32000 bytes of a plane, so 31999 is its last byte and 32000 the
    // first one below it.
    set_pixel(31999, 7, 10);
    set_pixel(32000, 0, 15);  // hidden
    const auto frame = compose();
    EXPECT_EQ(frame->at(0, 0), 0xFFFFFFU);
    EXPECT_EQ(frame->at(7, 0), 0x000077U);
    EXPECT_EQ(frame->at(1, 0), 0x000000U);
    EXPECT_EQ(frame->at(639, 399), 0xFF0000U);
    int lit = 0;
    for (std::uint32_t p : frame->pixels()) {
        lit += p != 0 ? 1 : 0;
    }
    EXPECT_EQ(lit, 3);
}

TEST_F(ComposeGraphics, LinesStartAtTheDisplayStartAndWrapAtTheEndOfThePlanes) {
    set_start_word(32752 / 2);
    set_pixel(32752, 0, 4);  // top-left
    set_pixel(32767, 7, 2);  // (127, 0)
    set_pixel(0, 0, 6);      // (128, 0): the line goes on at the start of the planes
    set_pixel(64, 0, 5);     // (0, 1)
    set_pixel(31983, 7, 3);  // (639, 399): 32752 + 31999 - 32768
    const auto frame = compose();
    EXPECT_EQ(frame->at(0, 0), 0x007700U);
    EXPECT_EQ(frame->at(127, 0), 0x770000U);
    EXPECT_EQ(frame->at(128, 0), 0x777700U);
    EXPECT_EQ(frame->at(0, 1), 0x007777U);
    EXPECT_EQ(frame->at(639, 399), 0x770077U);
}

TEST_F(ComposeGraphics, NothingIsShownWhileTheGraphicDisplayIsOff) {
    set_pixel(100, 3, 15);
    platform::crt_bios(0x41, 0);
    const auto frame = compose();
    for (std::uint32_t p : frame->pixels()) {
        ASSERT_EQ(p, 0U);
    }
}

}  // namespace
}  // namespace machine
