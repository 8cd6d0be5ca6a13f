// Whole pictures of the sweep and the scroll display on fixed inputs, compared pixel for pixel with
// the pictures kept in golden/ (see golden/README.md). UPDATE_GOLDEN=1 rewrites them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "display_fixture.h"
#include "host/outputs/png.h"
#include "machine/frame.h"
#include "machine/graphics/compose.h"

namespace display_test {
namespace {

// A deterministic input for channel n at pass i: a triangle, a square, a ramp and slow sines'
// stand-ins, each with its own period, so that every channel draws a different shape.
std::uint8_t signal(std::size_t channel, int pass) {
    const int period = 37 + 23 * static_cast<int>(channel);
    const int phase = pass % period;
    switch (channel % 4) {
        case 0:  // triangle
            return static_cast<std::uint8_t>(phase * 2 < period ? phase * 510 / period
                                                                : (period - phase) * 510 / period);
        case 1:  // square
            return phase * 2 < period ? 240 : 16;
        case 2:  // ramp
            return static_cast<std::uint8_t>(phase * 255 / period);
        default:  // constant with a spike
            return phase == 0 ? 255 : 128;
    }
}

void feed_samples(int pass) {
    for (std::size_t channel = 0; channel < 8; ++channel) {
        tova::acquisition.sample_store[channel].store(signal(channel, pass));
    }
}

bool frame_is_black(const machine::Frame& frame) {
    for (std::uint32_t p : frame.pixels()) {
        if (p != 0) {
            return false;
        }
    }
    return true;
}

class GoldenPicture : public DisplayTest {
  protected:
    void SetUp() override {
        DisplayTest::SetUp();
        // Deterministic settings that exercise marks, a damaged range and an off channel.
        tova::settings.zero_marks = 1;
        tova::settings.channel_range[1] = 2;
        tova::settings.channel_range[4] = 0;
        tova::settings.channel_colour[3] = 1;
        tova::settings.enable_mask.store(0xDF);  // channel 6 off
        tova::settings.cursor_colour = 7;
    }

    // Compares the composed graphic screen with golden/<name>.png.
    void expect_matches_golden(const std::string& name) {
        auto frame = std::make_unique<machine::Frame>();
        machine::compose_graphics(machine_, *frame);
        ASSERT_FALSE(frame_is_black(*frame)) << "the composed graphic screen shows nothing";
        const std::string golden =
            std::string(TESTS_SOURCE_DIR) + "/programs/tova/display/golden/" + name + ".png";
        std::string error;
        const char* update = std::getenv("UPDATE_GOLDEN");
        if (update != nullptr && std::string(update) == "1") {
            ASSERT_TRUE(host::write_png(golden, *frame, &error)) << error;
            GTEST_SKIP() << "rewrote " << golden;
        }
        const std::optional<machine::Frame> expected = host::read_png(golden, &error);
        ASSERT_TRUE(expected.has_value()) << golden << ": " << error;

        auto diff = std::make_unique<machine::Frame>();
        int differing = 0;
        for (std::size_t i = 0; i < frame->pixels().size(); ++i) {
            const bool same = frame->pixels()[i] == expected->pixels()[i];
            differing += same ? 0 : 1;
            // Differences in red over a dimmed copy of the expected picture.
            diff->pixels()[i] = same ? (expected->pixels()[i] >> 2) & 0x3F3F3F : 0xFF0000;
        }
        if (differing != 0) {
            const std::string diff_path = name + "_diff.png";
            const std::string actual_path = name + "_actual.png";
            host::write_png(diff_path, *diff, nullptr);
            host::write_png(actual_path, *frame, nullptr);
            ADD_FAILURE() << differing << " pixels differ from " << golden << "; see " << diff_path
                          << " and " << actual_path << " in the test's working directory";
        }
    }
};

TEST_F(GoldenPicture, SweepAcrossTheWrap) {
    tova::restart_traces();
    int pass = 0;
    // 700 columns: a full sweep and 60 columns of the next, three passes per column.
    for (int column = 0; column < 700; ++column) {
        for (int i = 0; i < 3; ++i) {
            feed_samples(pass++);
            tova::acquisition.tick_count.store(i == 2 ? tova::current_speed() : 0);
            tova::sweep_step();
        }
    }
    ASSERT_EQ(tova::trace_position(), 60);
    expect_matches_golden("sweep");
}

TEST_F(GoldenPicture, ScrollOverMoreThanAScreen) {
    tova::settings.display_mode = 1;
    tova::settings.scroll_zero[0] = 20;
    tova::restart_traces();
    int pass = 0;
    for (int row = 0; row < 450; ++row) {
        for (int i = 0; i < 3; ++i) {
            feed_samples(pass++);
            tova::acquisition.tick_count.store(i == 2 ? tova::current_speed() : 0);
            tova::scroll_step();
        }
    }
    ASSERT_EQ(tova::trace_position(), 450);
    expect_matches_golden("scroll");
}

}  // namespace
}  // namespace display_test
