/*
 * Checks the two steps that turn a sigrok capture's metadata into numbers. read_key_file splits
 * the text into named groups of ordered entries, or refuses it with a reason that names the line;
 * parse_sigrok_rate then reads a rate such as the "1 kHz" found under samplerate. The tests feed
 * each step literal text, so no capture file is needed.
 */
#include "host/sources/sigrok_metadata.h"

#include <gtest/gtest.h>

#include "host/sources/sigrok_rate.h"

namespace host {
namespace {

// The second [global] adds to the first group instead of making a third, and a value is split off
// at the first '=' only, so extra keeps "x=y".
TEST(SigrokMetadata, ReadsGroupsAndKeysAsGlibWritesThem) {
    const std::string text =
        "[global]\nsigrok version=0.5.2\n\n# a comment\n[device 1]\r\ncapturefile=logic-1\n"
        "samplerate = 1 kHz\ntotal analog=2\nanalog1=A0\nanalog2=A1\nanalog1=first\n"
        "[global]\nextra=x=y\n";
    std::string why;
    const auto groups = read_key_file(text, &why);
    ASSERT_TRUE(groups) << why;
    ASSERT_EQ(groups->size(), 2U);
    EXPECT_EQ((*groups)[0].name, "global");
    EXPECT_EQ((*groups)[0].value("sigrok version"), "0.5.2");
    EXPECT_EQ((*groups)[0].value("extra"), "x=y");
    const KeyFileGroup& device = (*groups)[1];
    EXPECT_EQ(device.name, "device 1");
    EXPECT_EQ(device.value("samplerate"), "1 kHz");
    EXPECT_EQ(device.value("analog1"), "first");
    EXPECT_FALSE(device.value("analog3"));
    // Six lines give five entries: the repeated analog1 replaces the value but keeps its first
    // place, index 3.
    ASSERT_EQ(device.entries.size(), 5U);
    EXPECT_EQ(device.entries[3].first, "analog1");
}

TEST(SigrokMetadata, RefusesWhatIsNoKeyFile) {
    const std::pair<const char*, const char*> cases[] = {
        {"key=value\n[device 1]\n", "line 1 of its metadata comes before any [group]"},
        {"[device 1]\nno equals sign\n", "line 2 of its metadata is no KEY=VALUE"},
        {"[device 1]\n=value\n", "line 2 of its metadata is no KEY=VALUE"},
        {"[device 1\n", "line 1 of its metadata is no [group]"},
        {"[]\n", "line 1 of its metadata is no [group]"},
        {"PK\x03\x04\x00\x00", "line 1 of its metadata is no KEY=VALUE"},
    };
    for (const auto& [text, said] : cases) {
        std::string why;
        EXPECT_FALSE(read_key_file(text, &why)) << text;
        // rfind from position 0 tests for a prefix, so the reason may go on after the expected
        // words.
        EXPECT_EQ(why.rfind(said, 0), 0U) << text << ": " << why;
    }
    std::string why;
    // Empty text is a valid file with no groups, not an error.
    const auto empty = read_key_file("", &why);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST(SigrokRate, ReadsTheRatesSigrokWrites) {
    const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
        {"1 kHz", 1000},       {"100 Hz", 100},         {"2.5 MHz", 2500000},
        {"10k", 10000},        {"3 G", 3000000000},     {"200", 200},
        {"1 khz", 1000},       {"1.5kHz", 1500},        {"", std::nullopt},
        {"kHz", std::nullopt}, {"-5 Hz", std::nullopt}, {"1 kHzz", std::nullopt},
        {"1 T", std::nullopt}, {"1e3", std::nullopt},   {" 1 kHz", std::nullopt},
    };
    // Unit letters match in either case, but a sign, an exponent, a leading space or trailing
    // letters refuse the whole text. 3 G does not fit a signed 32-bit integer.
    for (const auto& [text, hz] : cases) {
        EXPECT_EQ(parse_sigrok_rate(text), hz) << '"' << text << '"';
    }
}

}  // namespace
}  // namespace host
