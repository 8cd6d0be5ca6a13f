// The window's composer: after each change made through the seam, its frame is the full
// composition of the picture, and every pixel that changed lies in the rectangle it reports.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "machine/frame.h"
#include "machine/graphics/compose.h"
#include "machine/graphics/frame_composer.h"
#include "machine/machine.h"
#include "platform/platform.h"

namespace machine {
namespace {

struct Step {
    const char* name;
    std::function<void()> action;
    bool changes_picture;
    // Nothing was stored where the picture shows it: no rectangle at all.
    bool reports_nothing = false;
};

void console(const char* text) {
    for (; *text != '\0'; ++text) {
        platform::dos_fast_console_out(static_cast<std::uint8_t>(*text));
    }
}

void grcg_store(std::uint16_t offset, std::uint8_t mask) {
    platform::port_out(0x7C, 0xC0);  // read-modify-write, all planes
    for (const int tile : {0xFF, 0x00, 0xFF, 0x00}) {
        platform::port_out(0x7E, static_cast<std::uint8_t>(tile));
    }
    platform::poke_byte(0xA800, offset, mask);
    platform::port_out(0x7C, 0x00);
}

void set_display_start_word(std::uint16_t word) {
    platform::port_out(0xA2, 0x70);
    platform::port_out(0xA0, static_cast<std::uint8_t>(word));
    platform::port_out(0xA0, static_cast<std::uint8_t>(word >> 8));
}

bool inside(const std::optional<FrameRect>& rect, int x, int y) {
    return rect.has_value() && x >= rect->x && x < rect->x + rect->width && y >= rect->y &&
           y < rect->y + rect->height;
}

TEST(FrameComposer, KeepsTheFullCompositionAndBoundsEveryChange) {
    Machine machine;
    CurrentMachine bind(machine);
    platform::port_out(0x6A, 0x01);
    platform::crt_bios(0x42, 0xC0);
    platform::crt_bios(0x40, 0);
    const std::vector<Step> steps = {
        {"a GRCG store", [] { grcg_store(12345, 0x81); }, true},
        {"nothing", [] {}, false, true},
        {"a store below the picture", [] { grcg_store(32500, 0xFF); }, false, true},
        {"a plain store in the last plane's window", [] { platform::poke_byte(0xE000, 0, 0xF0); },
         true},
        {"the same byte again", [] { platform::poke_byte(0xE000, 0, 0xF0); }, false},
        {"text, and the cursor moving on", [] { console("TOVA"); }, true},
        {"the cursor home", [] { console("\x1b[H"); }, true},
        {"the cursor hidden", [] { console("\x1b[>5h"); }, true},
        {"a colour of the palette",
         [] {
             platform::port_out(0xA8, 5);
             platform::port_out(0xAA, 15);
         },
         true},
        {"the display start", [] { set_display_start_word(16000); }, true},
        {"a store that the new start shows near the top", [] { grcg_store(0, 0x3C); }, true},
        {"a text line cleared", [] { console("\x1b[2K"); }, true},
        {"the graphic display off", [] { platform::crt_bios(0x41, 0); }, true},
        {"a store while it is off", [] { grcg_store(1800, 0xFF); }, false},
        {"the graphic display on", [] { platform::crt_bios(0x40, 0); }, true},
    };
    FrameComposer composer;
    auto shown = std::make_unique<Frame>();
    auto before = std::make_unique<Frame>();
    auto expected = std::make_unique<Frame>();
    composer.update(machine, *shown);
    compose_frame(machine, *before);
    ASSERT_EQ(shown->pixels, before->pixels) << "the first frame";
    for (const Step& step : steps) {
        step.action();
        const std::optional<FrameRect> changed = composer.update(machine, *shown);
        compose_frame(machine, *expected);
        ASSERT_EQ(shown->pixels, expected->pixels) << step.name;
        bool any = false;
        for (int y = 0; y < Frame::kHeight; ++y) {
            for (int x = 0; x < Frame::kWidth; ++x) {
                if (before->at(x, y) != expected->at(x, y)) {
                    any = true;
                    ASSERT_TRUE(inside(changed, x, y)) << step.name << " at " << x << "," << y;
                }
            }
        }
        EXPECT_EQ(any, step.changes_picture) << step.name;
        if (step.reports_nothing) {
            EXPECT_FALSE(changed.has_value()) << step.name;
        }
        std::swap(before, expected);
    }
}

}  // namespace
}  // namespace machine
