/*
 * Checks the mapping between 8-bit codes and volts on a linear scale whose ends are codes 0 and
 * 255. Codes must survive the way to volts and back, and volts beyond the ends are held at them.
 */
#include <gtest/gtest.h>

#include "host/common/input_scale.h"

namespace {

using host::InputScale;
using host::kBoardScale;

TEST(InputScale, BoardCodesComeBackFromTheirVolts) {
    // An int counts here, since a std::uint8_t would wrap to 0 after 255 and the loop would not
    // end.
    for (int c = 0; c <= 255; ++c) {
        const auto code = static_cast<std::uint8_t>(c);
        EXPECT_EQ(kBoardScale.code(kBoardScale.volts(code)), code);
        // The sigrok writer's floats, the same bits as code * 5 / 255 reckoned in float.
        EXPECT_EQ(static_cast<float>(kBoardScale.volts(code)),
                  static_cast<float>(c) * 5.0F / 255.0F);
    }
}

struct HundredthsCase {
    InputScale scale;
    std::uint8_t code;
    int hundredths;
};

// Down means towards minus infinity: on -10..10 code 127 is -3.92 hundredths and gives -4, while
// 128 is +3.92 and gives 3.
TEST(InputScale, HundredthsRoundDownAsBoardtestShowsThem) {
    const HundredthsCase cases[] = {
        {kBoardScale, 0, 0},     {kBoardScale, 1, 1},     {kBoardScale, 51, 100},
        {kBoardScale, 128, 250}, {kBoardScale, 254, 498}, {kBoardScale, 255, 500},
        {{-10, 10}, 0, -1000},   {{-10, 10}, 127, -4},    {{-10, 10}, 128, 3},
        {{-10, 10}, 255, 1000},  {{1.25, 2.5}, 255, 250}, {{1.25, 2.5}, 0, 125},
    };
    for (const HundredthsCase& c : cases) {
        EXPECT_EQ(c.scale.hundredths(c.code), c.hundredths)
            << c.scale.low_volts << ".." << c.scale.high_volts << " code " << int{c.code};
    }
    for (int c = 0; c <= 255; ++c) {
        EXPECT_EQ(kBoardScale.hundredths(static_cast<std::uint8_t>(c)), c * 500 / 255) << c;
    }
}

TEST(InputScale, LevelsOutsideTheScaleHoldAtItsEnds) {
    const InputScale scale{-10, 10};
    EXPECT_EQ(scale.code(-11), 0);
    EXPECT_EQ(scale.code(10.5), 255);
    // 0 V lies at 127.5 codes, which rounds up.
    EXPECT_EQ(scale.code(0), 128);
    EXPECT_DOUBLE_EQ(scale.volts(0), -10);
    EXPECT_DOUBLE_EQ(scale.volts(255), 10);
}

}  // namespace
