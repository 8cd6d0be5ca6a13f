// The key names of the host's scripts.
#include <gtest/gtest.h>

#include <string>

#include "host/cli/key_names.h"

namespace host {
namespace {

using machine::text::PcKey;

// The expected stroke is either a byte or a PcKey; the table writes std::uint8_t out so that a
// character or number is taken as a byte.
struct NameCase {
    std::string name;
    KeyStroke expected;
};

// Named keys are read in either case, but a single character keeps its own: "a" and "A" give
// different bytes. CTRL with a letter gives the letter's place in the alphabet, so C is 03h and Z,
// the 26th, is 1Ah. Hexadecimal takes one or two digits.
TEST(KeyNames, NamesGiveBytesOrKeys) {
    const NameCase cases[] = {
        {"ESC", std::uint8_t{0x1B}},
        {"esc", std::uint8_t{0x1B}},
        {"SPACE", std::uint8_t{0x20}},
        {"CR", std::uint8_t{0x0D}},
        {"TAB", std::uint8_t{0x09}},
        {"BS", std::uint8_t{0x08}},
        {"CTRL-C", std::uint8_t{0x03}},
        {"ctrl-z", std::uint8_t{0x1A}},
        {"0x1b", std::uint8_t{0x1B}},
        {"0x7", std::uint8_t{0x07}},
        {"0xFF", std::uint8_t{0xFF}},
        {"a", std::uint8_t{'a'}},
        {"A", std::uint8_t{'A'}},
        {"?", std::uint8_t{'?'}},
        {"\xEF\xBD\xB1", std::uint8_t{0xB1}},  // half-width katakana a
        {"F1", PcKey::f1},
        {"F10", PcKey::f10},
        {"SHIFT-F1", PcKey::shift_f1},
        {"shift-f10", PcKey::shift_f10},
        {"ROLLUP", PcKey::roll_up},
        {"ROLLDOWN", PcKey::roll_down},
        {"INS", PcKey::ins},
        {"DEL", PcKey::del},
        {"UP", PcKey::up},
        {"LEFT", PcKey::left},
        {"RIGHT", PcKey::right},
        {"DOWN", PcKey::down},
        {"HOME", PcKey::home_clr},
        {"HELP", PcKey::help},
        {"SHIFT-HOME", PcKey::shift_home_clr},
    };
    for (const NameCase& c : cases) {
        std::string error;
        const std::optional<KeyStroke> key = parse_key(c.name, &error);
        ASSERT_TRUE(key.has_value()) << c.name << ": " << error;
        EXPECT_EQ(*key, c.expected) << c.name;
    }
}

// A name must come down to one key or one byte: 0x123 has a digit too many and a double-byte
// character does not fit. The lone byte B1h is refused although it is the code page 932 form of a
// katakana, because names are read as UTF-8, where that letter is EF BD B1.
TEST(KeyNames, BadNamesSayWhy) {
    for (const std::string name : {"", "F11", "0x", "0x123", "0xZZ", "ab", "CTRL-1",
                                   "\xE3\x81\x82" /* a double-byte character */, "\xB1"}) {
        std::string error;
        EXPECT_FALSE(parse_key(name, &error).has_value()) << name;
        EXPECT_FALSE(error.empty()) << name;
    }
    // The error pointer may be null; the name is still refused, just without a reason.
    EXPECT_FALSE(parse_key("nope", nullptr).has_value());
}

}  // namespace
}  // namespace host
