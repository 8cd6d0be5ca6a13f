/*
 * Checks durations in both directions: text with a unit is parsed into a count of picoseconds, and
 * a duration is written back in a unit that holds it exactly. Parsing gives either a value or
 * nothing and an error message, and it refuses what it cannot hold rather than round it.
 */
#include <gtest/gtest.h>

#include "host/common/duration.h"

namespace {

using machine::Duration;

struct GoodDuration {
    const char* text;
    Duration expected;
};

// A digit is needed on just one side of the point. The smallest step is one picosecond, which is
// the twelfth decimal of a second.
TEST(ParseDuration, AcceptsNumbersWithUnits) {
    const GoodDuration cases[] = {
        {"2s", machine::seconds(2)},
        {"500ms", machine::milliseconds(500)},
        {"10us", machine::microseconds(10)},
        {"1.5s", machine::milliseconds(1500)},
        {"0.25ms", machine::microseconds(250)},
        {"250ns", machine::nanoseconds(250)},
        {"7ps", machine::picoseconds(7)},
        {"0.000000000001s", machine::picoseconds(1)},
        {".5s", machine::milliseconds(500)},
        {"3.s", machine::seconds(3)},
        {"0s", Duration{0}},
        {"9000000s", machine::seconds(9'000'000)},
    };
    for (const GoodDuration& c : cases) {
        std::string error;
        const std::optional<Duration> parsed = host::parse_duration(c.text, &error);
        ASSERT_TRUE(parsed.has_value()) << c.text << ": " << error;
        EXPECT_EQ(parsed->count(), c.expected.count()) << c.text;
    }
}

struct BadDuration {
    const char* text;
    const char* message_part;
};

// A thirteenth decimal of a second would be 0.1 ps, so it is refused. 9'000'000 s is 9e18 ps and
// fits a signed 64-bit count, which ends near 9.22e18; 10'000'000 s does not.
TEST(ParseDuration, RefusesWhatIsNoDuration) {
    const BadDuration cases[] = {
        {"", "must be a number"},
        {"ms", "must be a number"},
        {"2", "needs a unit"},
        {"2 s", "needs a unit"},
        {"2sec", "needs a unit"},
        {"-1s", "must be a number"},
        {"1.5ps", "finer than a picosecond"},
        {"0.0000000000001s", "finer than a picosecond"},
        {"10000000s", "too long"},
        {"99999999999999999999s", "too long"},
    };
    for (const BadDuration& c : cases) {
        std::string error;
        EXPECT_FALSE(host::parse_duration(c.text, &error).has_value()) << c.text;
        EXPECT_NE(error.find(c.message_part), std::string::npos) << c.text << ": " << error;
    }
}

// Exact means a whole number: 1500 ms is not written as 1.5s, nor 20001 ns as 20.001us.
TEST(FormatDuration, GivesTheLargestExactUnit) {
    EXPECT_EQ(host::format_duration(machine::milliseconds(1500)), "1500ms");
    EXPECT_EQ(host::format_duration(machine::seconds(2)), "2s");
    EXPECT_EQ(host::format_duration(machine::nanoseconds(20'001)), "20001ns");
}

}  // namespace
