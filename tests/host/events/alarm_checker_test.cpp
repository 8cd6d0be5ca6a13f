#include <gtest/gtest.h>

#include <vector>

#include "host/events/alarm_checker.h"

namespace {

using machine::milliseconds;

// One conversion of input 0 every millisecond, from `codes`; the changes as "+T" (raised at T ms)
// and "-T" (cleared).
std::vector<std::string> changes_of(const char* alarm_text, const std::vector<int>& codes) {
    std::string error;
    std::optional<host::Alarm> alarm = host::parse_alarm(alarm_text, host::AlarmInputs{}, &error);
    EXPECT_TRUE(alarm.has_value()) << error;
    std::vector<std::string> changes;
    host::AlarmChecker checker([&changes](const host::AlarmChange& change) {
        const auto ms = machine::picoseconds_since_power_on(change.at) / 1'000'000'000;
        changes.push_back((change.raised ? "+" : "-") + std::to_string(ms));
    });
    checker.add(*alarm);
    for (std::size_t n = 0; n < codes.size(); ++n) {
        checker.check(
            machine::Conversion{machine::after_power_on(milliseconds(static_cast<std::int64_t>(n))),
                                0, static_cast<std::uint8_t>(codes[n])});
        // Another input's conversions never touch the alarm.
        checker.check(machine::Conversion{
            machine::after_power_on(milliseconds(static_cast<std::int64_t>(n))), 1, 255});
    }
    return changes;
}

std::vector<int> ramp_up_and_down() {
    std::vector<int> codes;
    for (int c = 180; c <= 250; c += 2) {
        codes.push_back(c);
    }
    for (int c = 250; c >= 180; c -= 2) {
        codes.push_back(c);
    }
    return codes;
}

struct Case {
    const char* name;
    const char* alarm;
    std::vector<int> codes;
    std::vector<std::string> expected;
};

TEST(AlarmChecker, RaisesOnceAndClearsOnceWithTheBandAndTheDelay) {
    const Case cases[] = {
        // 180, 182, ... 230 is the 26th conversion (t = 25 ms); back down, 228 is at t = 47 ms.
        {"ramp", "ch1>229code", ramp_up_and_down(), {"+25", "-47"}},
        // The band holds the alarm until 220 (t = 51 ms).
        {"ramp with a band", "ch1>229code,band=9code", ramp_up_and_down(), {"+25", "-51"}},
        // Beyond from 25 ms, raised once it has been beyond for 10 ms.
        {"ramp with a delay", "ch1>229code,for=10ms", ramp_up_and_down(), {"+35", "-47"}},
        // Noise of +-2 codes around the limit: chatter without a band, one raise with it.
        {"noise without a band",
         "ch1>229code",
         {228, 231, 229, 230, 227, 232, 229},
         {"+1", "-2", "+3", "-4", "+5", "-6"}},
        {"noise with a band",
         "ch1>229code,band=3code",
         {228, 231, 229, 230, 227, 232, 229},
         {"+1"}},
        // Spikes of 4 ms beyond a 5 ms delay, and one of 6 ms.
        {"short spikes",
         "ch1>229code,for=5ms",
         {200, 240, 240, 240, 240, 200, 240, 240, 240, 240, 200},
         {}},
        {"a long spike",
         "ch1>229code,for=5ms",
         {200, 240, 240, 240, 240, 240, 240, 200},
         {"+6", "-7"}},
        // A low limit works the other way round.
        {"low limit", "ch1<20code,band=5code", {30, 19, 10, 22, 25, 26, 19}, {"+1", "-4", "+6"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(changes_of(c.alarm, c.codes), c.expected) << c.name;
    }
}

TEST(AlarmChecker, CountsTheRaisedAlarms) {
    std::string error;
    host::AlarmChecker checker([](const host::AlarmChange&) {});
    checker.add(*host::parse_alarm("ch1>100code", host::AlarmInputs{}, &error));
    checker.add(*host::parse_alarm("ch1>200code", host::AlarmInputs{}, &error));
    checker.add(*host::parse_alarm("ch2<50code", host::AlarmInputs{}, &error));
    const auto convert = [&checker](std::uint8_t input, std::uint8_t code) {
        checker.check(machine::Conversion{machine::kPowerOn, input, code});
    };
    convert(0, 150);
    EXPECT_EQ(checker.active(), 1U);
    convert(0, 210);
    convert(1, 10);
    EXPECT_EQ(checker.active(), 3U);
    EXPECT_TRUE(checker.raised(2));
    convert(0, 0);
    EXPECT_EQ(checker.active(), 1U);
    EXPECT_FALSE(checker.raised(0));
}

}  // namespace
