// What an input measures: its words read back, the value of a code in the input's unit, and the
// description found again at the end of a source's canonical words.
#include <gtest/gtest.h>

#include <string>

#include "host/common/input_description.h"

namespace host {
namespace {

struct ValueCase {
    const char* source;  // canonical words
    int code;
    double value;
    const char* text;
};

// A code is first a fraction of 255, then a place between the ends of the scale: 51 / 255 = 0.2,
// and 0.2 of 0..500 degC is 100 degC. Without a scale the range in volts is used, 0..5 V by
// default. A scale may fall, so code 255 on 100..0% reads 0 %. The narrower the span in these
// cases, the more decimals are shown.
TEST(InputDescription, CodesReadInTheInputsUnit) {
    const ValueCase cases[] = {
        {"const:0", 255, 5.0, "5.00 V"},
        {"const:0", 0, 0.0, "0.00 V"},
        {"sine:1:name=oven:scale=0..500degC", 255, 500.0, "500 degC"},
        {"sine:1:name=oven:scale=0..500degC", 51, 100.0, "100 degC"},
        {"file:s.sr#1:range=-10..10", 0, -10.0, "-10.00 V"},
        {"file:s.sr#1:range=-10..10", 255, 10.0, "10.00 V"},
        {"sigrok:demo#1:range=-10..10:scale=100..0%", 255, 0.0, "0.0 %"},
        {"-#temp:scale=0..1bar", 128, 128.0 / 255.0, "0.502 bar"},
        {"-#temp:scale=-1..1", 255, 1.0, "1.000"},
    };
    for (const ValueCase& c : cases) {
        const InputDescription d = describe_input(c.source);
        const double value = value_of_code(d, static_cast<std::uint8_t>(c.code));
        EXPECT_NEAR(value, c.value, 1e-9) << c.source;
        EXPECT_EQ(value_text(d, value), c.text) << c.source;
    }
    EXPECT_EQ(describe_input("sine:1:name=oven:scale=0..500degC").name, "oven");
    // The colon belongs to the file's path here, so no field is found and the name stays empty.
    EXPECT_EQ(describe_input("file:a:b.wav").name, "");
}

// Fields are taken from the end of the text until something is not one of them, so "x:a=1:name=n"
// keeps "x:a=1". A trailing 10 is no unit and stops the taking at once, which is still a success
// with nothing taken. The canonical text puts the name before the scale however they were written.
TEST(InputDescription, WordsReadBackInTheirOneSpelling) {
    struct Case {
        const char* written;
        const char* rest;       // what is left of the text
        const char* canonical;  // of the fields taken
    };
    const Case cases[] = {
        {"x:scale=0..500degC:name=oven", "x", ":name=oven:scale=0..500degC"},
        {"x:range=-10.0..10", "x", ":range=-10..10"},
        {"x:scale=0..500:degC", "x", ":scale=0..500degC"},
        {"x:5:scale=0..1:10", "x:5:scale=0..1:10", ""},
        {"x:a=1:name=n", "x:a=1", ":name=n"},
        {"file:a.csv#t:8000", "file:a.csv#t:8000", ""},
    };
    for (const Case& c : cases) {
        InputDescription d;
        std::string_view text = c.written;
        std::string error;
        // The view is shortened in place to what stands before the fields, and the values go into
        // d.
        ASSERT_TRUE(take_description_fields(text, d, &error)) << c.written << ": " << error;
        EXPECT_EQ(text, c.rest);
        EXPECT_EQ(description_text(d), c.canonical);
    }
}

// A field with a known name but a bad value is an error, not part of the source. The limits are
// tried one past their ends: a unit of 9 characters and a name of 13.
TEST(InputDescription, BadFieldsAreSaid) {
    struct Case {
        const char* written;
        // Part of the error; empty where the text must be accepted.
        const char* said;
    };
    const Case cases[] = {
        {"x:range=5..1", "range \"5..1\" is no LOW..HIGH with HIGH above LOW"},
        {"x:range=0..5V", "is no LOW..HIGH"},
        {"x:scale=0..0V", "scale \"0..0V\" is no LOW..HIGH[UNIT]"},
        {"x:scale=0..1abcdefghi", "a unit of up to 8 characters"},
        {"x:scale=1..2deg C", "is no LOW..HIGH[UNIT]"},
        {"x:name=", "name \"\" is no name"},
        {"x:name=a:b", ""},
        {"x:name=with space", "is no name of up to 12"},
        {"x:name=abcdefghijklm", "is no name of up to 12"},
        {"x:name=a:name=b", "name= is given twice"},
    };
    for (const Case& c : cases) {
        InputDescription d;
        std::string_view text = c.written;
        std::string error;
        const bool taken = take_description_fields(text, d, &error);
        if (std::string(c.said).empty()) {
            EXPECT_TRUE(taken) << c.written << " is not one of these fields";
            // An empty string is found in every error, so the checks below would say nothing about
            // this case.
            continue;
        }
        EXPECT_FALSE(taken) << c.written;
        EXPECT_NE(error.find(c.said), std::string::npos) << c.written << ": " << error;
    }
}

}  // namespace
}  // namespace host
