/*
 * Gives alarm texts such as "ch1>4.5V" to host::parse_alarm and checks the alarm that comes back:
 * its fields, its tables over the codes 0..255, and the wording it gives limits and values. The
 * tests share one set of inputs, in which two channels carry units of their own. Each parse also
 * passes an error string, shown when no alarm comes back, and the alarm is asserted before
 * anything reads it.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "host/events/alarm_words.h"

namespace {

using host::Alarm;
using host::AlarmInputs;
using host::AlarmWords;

// ch3 is named "temp" and reads 0..500 degC over the board's 0..5 V; ch4 reads 100..0 %.
AlarmInputs named_inputs() {
    // The channels not set below keep their default entries: in these tests they go by "ch1" and
    // the like and take V, mV or code.
    AlarmInputs inputs{};
    inputs[2] = {"temp", "degC", 0, 500};
    // The low end is the larger number, so the percentage falls as the code rises. With no name
    // set, alarms call this input "ch4".
    inputs[3] = {"", "%", 100, 0};
    return inputs;
}

// input counts from 0, so "ch8" gives 7. name is what the alarm calls the input afterwards:
// "ch3<1.125V" comes back as "temp".
struct GoodAlarm {
    const char* text;
    std::size_t input;
    const char* name;
    AlarmWords::Side side;
    double limit;
    const char* unit;
    double band;
    machine::Duration delay;
    const char* limit_text;
};

TEST(AlarmWords, TakesLimitsInTheBoardsUnitsAndTheInputs) {
    using Side = AlarmWords::Side;
    const GoodAlarm cases[] = {
        {"ch1>4.5V,band=0.1V,for=200ms", 0, "ch1", Side::above, 4.5, "V", 0.1,
         machine::milliseconds(200), "ch1 > 4.50 V"},
        {"ch8<20code", 7, "ch8", Side::below, 20, "code", 0, {}, "ch8 < 20 code"},
        {"ch2>2500mV,for=1s,band=50", 1, "ch2", Side::above, 2500, "mV", 50, machine::seconds(1),
         "ch2 > 2500 mV"},
        {"temp>412.5degC,band=2.5degC",
         2,
         "temp",
         Side::above,
         412.5,
         "degC",
         2.5,
         {},
         "temp > 412.50 degC"},
        {"ch3<1.125V", 2, "temp", Side::below, 1.125, "V", 0, {}, "temp < 1.125 V"},
        {" ch4 < 10% ", 3, "ch4", Side::below, 10, "%", 0, {}, "ch4 < 10.00 %"},
    };
    for (const GoodAlarm& c : cases) {
        std::string error;
        const std::optional<Alarm> alarm = host::parse_alarm(c.text, named_inputs(), &error);
        ASSERT_TRUE(alarm.has_value()) << c.text << ": " << error;
        EXPECT_EQ(alarm->input, c.input) << c.text;
        EXPECT_EQ(alarm->input_name, c.name) << c.text;
        EXPECT_EQ(alarm->side, c.side) << c.text;
        EXPECT_DOUBLE_EQ(alarm->limit, c.limit) << c.text;
        EXPECT_EQ(alarm->unit, c.unit) << c.text;
        EXPECT_DOUBLE_EQ(alarm->band, c.band) << c.text;
        EXPECT_EQ(alarm->delay, c.delay) << c.text;
        // This wording is made afresh, not copied from the input: " ch4 < 10% " comes back as "ch4
        // < 10.00 %".
        EXPECT_EQ(alarm->limit_text(), c.limit_text) << c.text;
    }
}

// Which codes lie beyond the limit and which clear it: the edges of both ranges.
struct CodeEdges {
    const char* text;
    int first_beyond;  // above: the lowest code beyond; below: the highest
    int clear_edge;    // above: the highest code that clears; below: the lowest
};

// The band moves the clearing edge back from the limit: 200 code with a band of 10 clears at 190
// and below, so codes 191 to 200 are neither beyond nor clear.
TEST(AlarmWords, DecidesEachCodeOnceAndForAll) {
    const CodeEdges cases[] = {
        // 4.5 V lies between codes 229 (4.490 V) and 230 (4.510 V).
        {"ch1>4.5V", 230, 229},
        // 4.4 V lies between codes 224 (4.392 V) and 225 (4.412 V).
        {"ch1>4.5V,band=0.1V", 230, 224},
        {"ch1>200code,band=10code", 201, 190},
        {"ch1<20code,band=5", 19, 25},
        // 100..0 %: 10 % is code 229.5, so codes above it read less.
        {"ch4<10%,band=10%", 230, 204},
    };
    for (const CodeEdges& c : cases) {
        std::string error;
        const std::optional<Alarm> alarm = host::parse_alarm(c.text, named_inputs(), &error);
        ASSERT_TRUE(alarm.has_value()) << c.text << ": " << error;
        // The sign alone does not give the direction in codes. ch4 falls as its code rises, so
        // "ch4<10%" is beyond from code 230 up, and clears at 20 %, which is code 204.
        const bool rising =
            std::string_view(c.text).find('>') != std::string_view::npos || alarm->unit == "%";
        for (int code = 0; code < 256; ++code) {
            const auto i = static_cast<std::size_t>(code);
            const bool beyond = rising ? code >= c.first_beyond : code <= c.first_beyond;
            const bool clears = rising ? code <= c.clear_edge : code >= c.clear_edge;
            EXPECT_EQ(alarm->beyond[i], beyond) << c.text << " code " << code;
            EXPECT_EQ(alarm->clears[i], clears) << c.text << " code " << code;
        }
    }
}

TEST(AlarmWords, ValuesAreShownInTheAlarmsUnit) {
    std::string error;
    const std::optional<Alarm> volts = host::parse_alarm("ch1>4.5V", named_inputs(), &error);
    ASSERT_TRUE(volts.has_value()) << error;
    // 236 * 5 / 255 is 4.627, shown to two places.
    EXPECT_EQ(volts->value_text(236), "4.63 V");
    const std::optional<Alarm> degrees = host::parse_alarm("temp>400degC", named_inputs(), &error);
    ASSERT_TRUE(degrees.has_value()) << error;
    EXPECT_EQ(degrees->value_text(255), "500.00 degC");
    const std::optional<Alarm> codes = host::parse_alarm("ch1<3code", named_inputs(), &error);
    ASSERT_TRUE(codes.has_value()) << error;
    EXPECT_EQ(codes->value_text(2), "2 code");
}

}  // namespace
