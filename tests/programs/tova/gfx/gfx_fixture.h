// A machine with TOVA's graphic screen started and cleared, on the GRCG path or the direct path,
// and readers for what the planes hold.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "gfx/gfx.h"
#include "machine/machine.h"
#include "support/test_machine.h"

namespace gfx_test {

using Pixel = std::pair<int, int>;  // (x, y) on the visible screen
using PixelSet = std::set<Pixel>;

inline machine::MachineConfig config_with(bool grcg, bool gdc_5mhz = false) {
    machine::MachineConfig config = test_support::without_board();
    config.grcg_present = grcg;
    config.gdc_5mhz = gdc_5mhz;
    return config;
}

class GfxMachine {
  public:
    explicit GfxMachine(bool grcg, bool gdc_5mhz = false)
        : machine_(config_with(grcg, gdc_5mhz)), bind_(machine_) {
        tova::reset_gfx_state();
        tova::gfx_start();
        tova::gfx_set_line_pattern(0xFF);
        tova::gfx_clear();
    }

    machine::Machine& machine() { return machine_; }
    machine::GraphicPlanes& planes() { return machine_.graphics().planes(); }

    std::uint8_t byte(std::size_t plane, std::uint32_t offset) {
        return planes().plane(plane)[offset & 0x7FFF];
    }
    static std::uint32_t offset_of(int x, int y) {
        return (tova::gfx_state.display_origin + static_cast<std::uint32_t>(y) * 80 +
                static_cast<std::uint32_t>(x) / 8) &
               0x7FFF;
    }
    // The colour number of visible pixel (x, y); y may run into the hidden lines.
    int pixel(int x, int y) {
        const std::uint32_t offset = offset_of(x, y);
        const auto bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
        int colour = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            colour |= (planes().plane(k)[offset] & bit) != 0 ? (1 << k) : 0;
        }
        return colour;
    }
    void set_pixel(int x, int y, int colour) {
        const std::uint32_t offset = offset_of(x, y);
        const auto bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
        for (std::size_t k = 0; k < 4; ++k) {
            std::uint8_t& b = planes().plane(k)[offset];
            b = static_cast<std::uint8_t>((colour & (1 << k)) != 0 ? b | bit : b & ~bit);
        }
    }
    // Every non-background pixel of the visible screen.
    PixelSet lit() {
        PixelSet result;
        for (int y = 0; y < 400; ++y) {
            for (int x = 0; x < 640; ++x) {
                if (pixel(x, y) != 0) {
                    result.insert({x, y});
                }
            }
        }
        return result;
    }
    void fill_planes(std::uint8_t value) {
        for (std::size_t k = 0; k < 4; ++k) {
            planes().plane(k).fill(value);
        }
    }
    bool all_planes_equal(std::uint8_t value) {
        for (std::size_t k = 0; k < 4; ++k) {
            const auto& p = planes().plane(k);
            if (!std::all_of(p.begin(), p.end(), [value](std::uint8_t b) { return b == value; })) {
                return false;
            }
        }
        return true;
    }
    // The GRCG is off and its tiles hold the selected mode's tile: the state between operations.
    void expect_grcg_at_rest() {
        EXPECT_EQ(planes().grcg_mode(), 0x00);
        if (tova::gfx_state.grcg_present) {
            for (std::uint8_t t : planes().grcg_tiles()) {
                EXPECT_EQ(t, tova::gfx_state.grcg_tile);
            }
        }
    }

  private:
    machine::Machine machine_;
    machine::CurrentMachine bind_;
};

// Test fixture run on both paths: the parameter says whether a GRCG is fitted.
class BothPaths : public ::testing::TestWithParam<bool> {
  protected:
    BothPaths() : gfx_(GetParam()) {}
    GfxMachine gfx_;
};

inline std::string path_name(const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "Grcg" : "Direct";
}

}  // namespace gfx_test
