/*
 * Checks the signal sources that feed the converter's inputs, from the words a user writes to the
 * code from 0 to 255 at a given time. The host parser turns text into source words and, for a
 * generator or a recording, into a SignalSource. generate_signal then works out the code from that
 * source and the time since power on. Since the result depends on the time passed in and not on
 * earlier calls, the tests can ask for moments in any order, even an hour ahead. The later tests
 * cover the parser: accepted kinds, the one spelling of each source, refused text and the default
 * set.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "host/sources/source_words.h"
#include "machine/board/signal_source.h"

namespace machine {
namespace {

// Parses text that must be valid and reports the parser's reason if it is not. It returns a value,
// so it cannot use ASSERT, which needs a void function; after a failure the test goes on with a
// default source.
SignalSource parsed(const std::string& text) {
    std::string error;
    std::optional<SignalSource> source = host::parse_source(text, &error);
    EXPECT_TRUE(source.has_value()) << text << ": " << error;
    return source.value_or(SignalSource{});
}

// A source, a time after power on and the exact code expected then.
struct WaveCase {
    const char* source;
    Duration at;
    std::uint8_t code;
};

class Waves : public ::testing::TestWithParam<WaveCase> {};

TEST_P(Waves, GiveTheCodeOfTheirPhase) {
    EXPECT_EQ(generate_signal(parsed(GetParam().source), after_power_on(GetParam().at)),
              GetParam().code)
        << GetParam().source << " at " << GetParam().at.count() << " ps";
}

// Frequency, amplitude and offset follow the kind, and the last two default to 127.5. Thus
// triangle:1 at 125 ms is halfway up its first rise: 127.5 + 0.5 * 127.5 = 191.25, which gives
// 191. ramp:10 at 175 ms is 1.75 periods in, and 0.75 * 255 gives 191 too. square:0.25 has a
// period of 4 s, so 1 s falls in the high half (128 + 100 = 228) and 3 s in the low half (128 -
// 100 = 28). At 0 Hz a sine stays at its offset.
INSTANTIATE_TEST_SUITE_P(
    Generators, Waves,
    ::testing::Values(
        WaveCase{"const:77", seconds(3), 77},
        WaveCase{"sine:1", Duration{0}, 128},  // 127.5 rounds up
        WaveCase{"sine:1", milliseconds(250), 255}, WaveCase{"sine:1", milliseconds(750), 0},
        WaveCase{"sine:2", milliseconds(125), 255},
        WaveCase{"sine:1", seconds(3600) + milliseconds(250), 255},  // no drift
        WaveCase{"sine:1:10:100", milliseconds(250), 110},
        WaveCase{"sine:1:200:128", milliseconds(250), 255},  // held to 0..255
        WaveCase{"sine:1:200:128", milliseconds(750), 0},
        WaveCase{"triangle:1", milliseconds(250), 255},
        WaveCase{"triangle:1", milliseconds(500), 128},
        WaveCase{"triangle:1", milliseconds(750), 0},
        WaveCase{"triangle:1", milliseconds(125), 191},
        WaveCase{"square:1", milliseconds(100), 255}, WaveCase{"square:1", milliseconds(600), 0},
        WaveCase{"square:0.25:100:128", seconds(1), 228},
        WaveCase{"square:0.25:100:128", seconds(3), 28}, WaveCase{"ramp:1", Duration{0}, 0},
        WaveCase{"ramp:1", milliseconds(500), 128}, WaveCase{"ramp:10", milliseconds(175), 191},
        WaveCase{"sine:0:50:60", seconds(7), 60}));

TEST(SignalSource, NoiseIsDeterministicAndSpreadsOverTheRange) {
    const SignalSource seed1 = parsed("noise");
    // Seed 1 is the default, so these two sources must agree at each time asked.
    const SignalSource seed1_again = parsed("noise:1");
    const SignalSource seed2 = parsed("noise:2");
    std::set<std::uint8_t> seen;
    int same_across_seeds = 0;
    for (int k = 0; k < 2000; ++k) {
        const Duration t = microseconds(1000) * k;
        const std::uint8_t v = generate_signal(seed1, after_power_on(t));
        EXPECT_EQ(v, generate_signal(seed1_again, after_power_on(t)));
        same_across_seeds += v == generate_signal(seed2, after_power_on(t)) ? 1 : 0;
        seen.insert(v);
    }
    // The limits leave wide room around even noise. 2000 samples over 256 codes should meet nearly
    // each code, and two unrelated seeds should agree about 2000 / 256, or 8 times, well under 40.
    EXPECT_GT(seen.size(), 240U);
    EXPECT_LT(same_across_seeds, 40);
}

// Gives each test a directory of its own for the recordings it writes.
class RecordingFile : public ::testing::Test {
  protected:
    void SetUp() override {
        // The test's name is part of the path, so tests of this fixture that run at the same time
        // in separate processes do not delete each other's files.
        dir_ = std::filesystem::temp_directory_path() /
               ("board_recording_" +
                std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    // GoogleTest runs this after a failed assertion in the test body as well, so no recording is
    // left behind.
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Writes a recording and returns its path for use in a file: source. The stream is closed on
    // return, so the bytes are in the file before the caller parses the path. Binary mode keeps
    // them unchanged on each platform.
    std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const std::filesystem::path path = dir_ / name;
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }

    std::filesystem::path dir_;
};

TEST_F(RecordingFile, PlaysRawBytesAtItsRateAndLoops) {
    const std::string path = write("three.raw", {10, 20, 30});
    const SignalSource at_1khz = parsed("file:" + path);
    struct Case {
        Duration at;
        std::uint8_t code;
    };
    // At the default 1000 bytes a second, byte k plays from k ms to just before k + 1 ms. So 999
    // us is still byte 0 and 2500 us is byte 2. The three bytes then repeat: 3 ms is byte 0 again,
    // and 3001 ms is byte 1, since 3001 = 3 * 1000 + 1.
    for (const Case c :
         {Case{Duration{0}, 10}, Case{microseconds(999), 10}, Case{milliseconds(1), 20},
          Case{microseconds(2500), 30}, Case{milliseconds(3), 10}, Case{milliseconds(3001), 20}}) {
        EXPECT_EQ(generate_signal(at_1khz, after_power_on(c.at)), c.code) << c.at.count();
    }
    const SignalSource at_10hz = parsed("file:" + path + ":10");
    // At 10 bytes a second each one lasts 100 ms, so 150 ms falls in byte 1.
    EXPECT_EQ(generate_signal(at_10hz, after_power_on(milliseconds(150))), 20);
}

// A colon also separates the rate from the path, so the parser has to tell the two apart: here the
// text after the colon is not a rate and stays in the path.
TEST_F(RecordingFile, PathMayHoldColons) {
    const std::string path = write("a:b.raw", {7});
    const SignalSource source = parsed("file:" + path);
    EXPECT_EQ(host::parse_source_words("file:" + path, nullptr)->path, path);
    EXPECT_EQ(generate_signal(source, after_power_on(seconds(1))), 7);
}

TEST_F(RecordingFile, MissingOrEmptyFileIsAnError) {
    const std::string empty = write("empty.raw", {});
    // The texts are a path that does not exist, a file with no byte to play, no path at all, and a
    // rate of 0.
    for (const std::string& text : {"file:" + (dir_ / "missing.raw").string(), "file:" + empty,
                                    std::string("file:"), "file:" + empty + ":0"}) {
        std::string error;
        EXPECT_FALSE(host::parse_source(text, &error).has_value()) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

// On some systems a directory can be opened like a file and fails later at the read, so the
// refusal is checked by its reason and not just by its being an error.
TEST_F(RecordingFile, DirectoryIsRefusedAsNotAFile) {
    std::string error;
    EXPECT_FALSE(host::parse_source("file:" + dir_.string(), &error).has_value());
    EXPECT_NE(error.find("not a readable file"), std::string::npos) << error;
}

// A source text and what it should parse to. The generator field is compared for generator rows
// alone; the audio rows fill it with feed, which is not looked at.
struct ParseCase {
    const char* text;
    host::SourceWords::Kind kind;
    SignalSource::Kind generator;
};

class ParsesSources : public ::testing::TestWithParam<ParseCase> {};

// Each kind is taken, and the words as written here are already its one spelling.
TEST_P(ParsesSources, TakesEachKind) {
    std::string error;
    const std::optional<host::SourceWords> words =
        host::parse_source_words(GetParam().text, &error);
    ASSERT_TRUE(words.has_value()) << error;
    EXPECT_EQ(words->kind, GetParam().kind);
    // Audio rows are checked as words and not passed to parsed(), so the test does not depend on a
    // sound card.
    if (words->kind == host::SourceWords::Kind::generator) {
        EXPECT_EQ(words->generator.kind, GetParam().generator);
        EXPECT_EQ(parsed(GetParam().text).text, GetParam().text);
    }
    // Writing the words out again must give the text that was read, which holds because the table
    // uses the one spelling throughout.
    EXPECT_EQ(host::canonical_text(*words), GetParam().text);
}

constexpr auto kGenerator = host::SourceWords::Kind::generator;
constexpr auto kAudio = host::SourceWords::Kind::audio;
INSTANTIATE_TEST_SUITE_P(
    Kinds, ParsesSources,
    ::testing::Values(ParseCase{"const:0", kGenerator, SignalSource::Kind::constant},
                      ParseCase{"const:255", kGenerator, SignalSource::Kind::constant},
                      ParseCase{"sine:50", kGenerator, SignalSource::Kind::sine},
                      ParseCase{"triangle:0.5:20", kGenerator, SignalSource::Kind::triangle},
                      ParseCase{"square:3:20:40", kGenerator, SignalSource::Kind::square},
                      ParseCase{"ramp:0.01", kGenerator, SignalSource::Kind::ramp},
                      ParseCase{"noise:42", kGenerator, SignalSource::Kind::noise},
                      ParseCase{"dac:3", kGenerator, SignalSource::Kind::dac},
                      ParseCase{"audio", kAudio, SignalSource::Kind::feed},
                      ParseCase{"audio:USB Mic", kAudio, SignalSource::Kind::feed}));

// Other spellings of the same source come out in the one spelling.
TEST(SignalSource, EachSourceHasOneSpelling) {
    struct Case {
        const char* written;
        const char* canonical;
    };
    // A default is dropped when nothing follows it, so sine:1:127.5:127.5 becomes sine:1, but
    // square:1:127.5:100 keeps its amplitude because the offset is told by its position. Numbers
    // lose needless zeros, as 1.50 becomes 1.5 and 007 becomes 7. Options get a fixed order, with
    // name before scale, and a sigrok channel moves in front of the range. Upper and lower case in
    // paths and channel names is kept.
    for (const Case c :
         {Case{"sine:1:127.5:127.5", "sine:1"}, Case{"sine:1.50:127.5", "sine:1.5"},
          Case{"square:1:127.5:100", "square:1:127.5:100"}, Case{"noise:1", "noise"},
          Case{"const:007", "const:7"}, Case{"file:a.wav#01:8000.0", "file:a.wav#1:8000"},
          Case{"audio:#1", "audio#1"},
          Case{"sigrok:demo:samplerate=100:range=-10..10#1",
               "sigrok:demo:samplerate=100#1:range=-10..10"},
          Case{"sigrok:demo#1:range=-10.0..10", "sigrok:demo#1:range=-10..10"},
          Case{"file:demo.sr#1:range=-10..10", "file:demo.sr#1:range=-10..10"},
          Case{"-#temp:scale=0..500degC:name=oven", "-#temp:name=oven:scale=0..500degC"},
          Case{"pipe:p#1:500:name=b", "pipe:p#1:500:name=b"},
          Case{"file:log.CSV#Temp", "file:log.CSV#Temp"},
          Case{"sine:1:name=osc", "sine:1:name=osc"},
          Case{"audio#1:range=-0.5..0.5", "audio#1:range=-0.5..0.5"}}) {
        const std::optional<host::SourceWords> words = host::parse_source_words(c.written, nullptr);
        ASSERT_TRUE(words.has_value()) << c.written;
        EXPECT_EQ(host::canonical_text(*words), c.canonical) << c.written;
    }
}

TEST(SignalSource, FieldsOfAWaveAndADacAndAnAudioDevice) {
    const SignalSource wave = parsed("square:3.5:20:40");
    // Exact comparison is fine here, since 3.5, 20 and 40 have exact binary values.
    EXPECT_EQ(wave.frequency_hz, 3.5);
    EXPECT_EQ(wave.amplitude, 20.0);
    EXPECT_EQ(wave.offset, 40.0);
    EXPECT_EQ(parsed("dac:2").dac_output, 2);
    EXPECT_EQ(host::parse_source_words("audio:USB Mic", nullptr)->device, "USB Mic");
    EXPECT_EQ(host::parse_source_words("audio", nullptr)->device, "");
    // The number after # is the channel and does not become part of the device name.
    EXPECT_EQ(host::parse_source_words("audio:USB Mic#1", nullptr)->channel, 1U);
    EXPECT_EQ(parsed("noise:42").seed, 42U);
}

// The parameter is the bare text, as the expected result is the same for each: no source and a
// reason.
class RejectsText : public ::testing::TestWithParam<const char*> {};

TEST_P(RejectsText, WithAReason) {
    std::string error;
    EXPECT_FALSE(host::parse_source(GetParam(), &error).has_value());
    EXPECT_FALSE(error.empty());
    // The reason must fit on one line, like the errors of the script commands.
    EXPECT_EQ(error.find('\n'), std::string::npos);
}

// The rows hold missing, surplus and non-numeric fields, values just outside the range (const:256,
// dac:4), a negative and an infinite frequency, a kind with a capital letter, a name with a space
// and an option given twice.
INSTANTIATE_TEST_SUITE_P(Bad, RejectsText,
                         ::testing::Values("", "const", "const:256", "const:-1", "const:1.5",
                                           "const:1:2", "sine", "sine:", "sine:-1", "sine:x",
                                           "sine:1:2:3:4", "sine:1:a", "sine:1:2:b", "sine:inf",
                                           "noise:x", "noise:1:2", "dac:4", "dac", "dac:-1",
                                           "Sine:1", "white", "sine:1:range=0..5",
                                           "file:a.wav#temp", "sigrok:demo#A1", "-#1x",
                                           "const:1:name=a b", "sine:1:scale=0..1:scale=0..2",
                                           "sigrok:0#2:#=", "sigrok:demo:a#b=1"));

TEST(SignalSource, DefaultSetShowsLifeAndLoopsTheDaOutputsBack) {
    const std::array<SignalSource, 8> sources = default_signal_sources();
    for (const SignalSource& source : sources) {
        // Parsing a default source's text must give the same text back, so the defaults can be
        // shown to a user and typed in again unchanged.
        EXPECT_EQ(parsed(source.text).text, source.text) << "its text is its one spelling";
    }
    const std::array<SignalSource::Kind, 4> waves = {
        SignalSource::Kind::sine, SignalSource::Kind::triangle, SignalSource::Kind::square,
        SignalSource::Kind::ramp};
    for (std::size_t n = 0; n < 4; ++n) {
        EXPECT_EQ(sources[n].kind, waves[n]) << n;
        std::set<std::uint8_t> values;
        // The 100 samples lie 97 ms apart and span about 9.6 s. A default wave so slow that its
        // code did not change in that time would fail, as would one whose period divides 97 ms.
        for (int k = 0; k < 100; ++k) {
            values.insert(generate_signal(sources[n], after_power_on(milliseconds(97) * k)));
        }
        EXPECT_GT(values.size(), 1U) << "input " << n << " moves";
    }
    for (std::size_t n = 4; n < 8; ++n) {
        EXPECT_EQ(sources[n].kind, SignalSource::Kind::dac);
        // Input n listens to D/A output n - 4, so inputs 4 to 7 loop back outputs 0 to 3.
        EXPECT_EQ(sources[n].dac_output, n - 4);
    }
}

}  // namespace
}  // namespace machine
