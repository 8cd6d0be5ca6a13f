// A machine with TOVA's graphic screen started and every subsystem of the recorder at its load
// state, plus readers for what the planes show.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "acquisition/acquisition.h"
#include "display/display.h"
#include "gfx/gfx.h"
#include "machine/machine.h"
#include "recorder/settings.h"
#include "support/expected_font.h"

namespace display_test {

using expected::kDigitGlyphs;

class DisplayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tova::reset_settings();
        tova::reset_acquisition_state();
        tova::reset_trace_state();
        tova::reset_gfx_state();
        tova::gfx_start();
        tova::gfx_set_line_pattern(0xFF);
        tova::gfx_clear();
    }

    // The colour index of the visible pixel (x, y), from the four planes at the display origin.
    std::uint8_t pixel(int x, int y) {
        static constexpr std::array<std::uint32_t, 4> kPlaneBase{0xA8000, 0xB0000, 0xB8000,
                                                                 0xE0000};
        const auto offset =
            static_cast<std::uint32_t>((tova::gfx_state.display_origin + y * 80 + x / 8) % 32768);
        const auto bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
        std::uint8_t colour = 0;
        for (std::size_t plane = 0; plane < 4; ++plane) {
            if ((machine_.memory().read_byte(kPlaneBase[plane] + offset) & bit) != 0) {
                colour = static_cast<std::uint8_t>(colour | (1U << plane));
            }
        }
        return colour;
    }

    // How many pixels of the rectangle (both corners included) are not background.
    int count_set(int x1, int y1, int x2, int y2) {
        int count = 0;
        for (int y = y1; y <= y2; ++y) {
            for (int x = x1; x <= x2; ++x) {
                count += pixel(x, y) != 0 ? 1 : 0;
            }
        }
        return count;
    }

    // True when the 8 x 8 cell at (x, y) shows exactly the digit in `colour` over background.
    bool cell_shows_digit(int x, int y, int digit, std::uint8_t colour) {
        const auto& glyph = kDigitGlyphs[static_cast<std::size_t>(digit)];
        for (int r = 0; r < 8; ++r) {
            for (int c = 0; c < 8; ++c) {
                const bool ink = (glyph[static_cast<std::size_t>(r)] & (0x80 >> c)) != 0;
                if (pixel(x + c, y + r) != (ink ? colour : 0)) {
                    return false;
                }
            }
        }
        return true;
    }

    static void set_all_samples(std::uint8_t value) {
        for (auto& sample : tova::acquisition.sample_store) {
            sample.store(value);
        }
    }

    // One sweep pass that completes its column period.
    static void advance_sweep() {
        tova::acquisition.tick_count.store(tova::current_speed());
        tova::sweep_step();
    }

    static void advance_scroll() {
        tova::acquisition.tick_count.store(tova::current_speed());
        tova::scroll_step();
    }

    machine::Machine machine_{};
    machine::CurrentMachine bind_{machine_};
};

}  // namespace display_test
