/*
 * Checks text conversion both ways: a decoder to UTF-8 that keeps half a character between calls,
 * and an encoder that gives nothing when part of the text has no code page 932 form.
 */
#include <gtest/gtest.h>

#include "host/common/cp932.h"

namespace {

TEST(Cp932Decoder, KeepsALeadByteUntilItsTrailComes) {
    host::Cp932Decoder decoder;
    EXPECT_EQ(decoder.decode("A\x83"), "A");
    EXPECT_EQ(decoder.decode("\x65\xB1"), "\xE3\x83\x86\xEF\xBD\xB1");  // "テｱ"
    EXPECT_EQ(decoder.decode("\x83"), "");
    // The held lead byte has no trail, so it becomes U+FFFD.
    EXPECT_EQ(decoder.finish(), "\xEF\xBF\xBD");
}

TEST(Cp932Decoder, TurnsBytesThatStartNoCharacterIntoReplacements) {
    host::Cp932Decoder decoder;
    // The literal is split because a hex escape would take the following b as another digit.
    EXPECT_EQ(decoder.decode("a\xFD"
                             "b"),
              "a\xEF\xBF\xBD"
              "b");
}

TEST(Utf8ToCp932, WritesWhatCodePage932HasAndRefusesTheRest) {
    EXPECT_EQ(host::utf8_to_cp932("10D0"), "10D0");
    EXPECT_EQ(host::utf8_to_cp932("\xE6\xB3\xA8"), "\x92\x8D");         // "注"
    EXPECT_FALSE(host::utf8_to_cp932("\xF0\x9F\x98\x80").has_value());  // an emoji
    EXPECT_FALSE(host::utf8_to_cp932("\xC3").has_value());              // cut-off UTF-8
}

}  // namespace
