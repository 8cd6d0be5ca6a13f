#include <gtest/gtest.h>

#include "host/common/aliasing.h"

namespace {

struct AliasCase {
    double source_rate;
    bool sampled;
    double conversions;
    bool aliased;
};

// Half the conversion rate rounded to three digits is the line: 1234.56 a second rounds to 1230,
// so a wave of 616 Hz is aliased although it lies below half the true rate (617.28).
TEST(AliasingText, HalfTheRoundedRateIsTheLine) {
    const AliasCase cases[] = {
        {499.9, false, 1000.0, false},
        {500.0, false, 1000.0, false},
        {500.1, false, 1000.0, true},
        {613.0, false, 1234.56, false},
        {615.0, false, 1234.56, false},
        {616.0, false, 1234.56, true},
        {617.0, false, 1234.56, true},
        {10.0, false, 1000.0, false},
        // A sampled feed: aliased only when faster than the conversions by 5 %.
        {1050.0, true, 1000.0, false},
        {1051.0, true, 1000.0, true},
        {900.0, true, 1000.0, false},
    };
    for (const AliasCase& c : cases) {
        const auto text = host::aliasing_text(0, "sine:1", c.source_rate, c.sampled, c.conversions);
        EXPECT_EQ(text.has_value(), c.aliased)
            << c.source_rate << (c.sampled ? " samples/s" : " Hz") << " at " << c.conversions;
    }
}

TEST(AliasingText, SaysTheRoundedRateAndItsHalf) {
    const auto text = host::aliasing_text(2, "sine:616", 616.0, false, 1234.56);
    ASSERT_TRUE(text.has_value());
    EXPECT_NE(text->find("input 2 (ch3) sine:616 is a 616 Hz wave"), std::string::npos) << *text;
    EXPECT_NE(text->find("converted 1.23e+03 times a second"), std::string::npos) << *text;
    EXPECT_NE(text->find("faster than 615 Hz"), std::string::npos) << *text;
}

}  // namespace
