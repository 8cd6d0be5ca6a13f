// Real signals into the board, through the real binary: recordings of every form replayed in
// machine time, a FIFO and standard input, libsigrok's demo driver, SDL's disk audio driver as a
// sound card. The codes converted are read back from the run's own --record CSV with Python's csv
// module; the test files are made with sox, sigrok-cli and Python.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "e2e/conversions.h"
#include "e2e/host_run.h"
#include "e2e/recording_readers.h"

namespace {

namespace fs = std::filesystem;
using e2e::HostRun;
using e2e::run_host;
using json = nlohmann::json;

using e2e::Conversion;
using e2e::conversions;
using e2e::kSigrokLeaks;
using e2e::lines_of;

// A copy of a run's file that outlives the test's next run (which takes the same directory).
fs::path kept(const HostRun& run, const char* name) {
    const fs::path dir = e2e::fresh_scratch_dir(
        std::string("kept_") + testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::copy_file(run.dir / name, dir / name);
    return dir / name;
}

bool same_file(const fs::path& a, const fs::path& b) {
    return e2e::run_command("cmp " + e2e::quoted(a) + " " + e2e::quoted(b)).exit_code == 0;
}

// A square of ±0.5 full scale replayed from 16-bit stereo is the generator square:2:64:128 on
// the screen, pixel for pixel; the right channel's sine comes out of #1.
TEST(SignalSources, SixteenBitStereoWavReplaysEachChannel) {
    const HostRun generator =
        run_host(TOVA_EXE, "--run-for 2s --screenshot gen.png --input 0=square:2:64:128");
    ASSERT_EQ(generator.exit_code, 124) << generator.stderr_text();
    const fs::path generated = kept(generator, "gen.png");
    const HostRun wav = run_host(TOVA_EXE,
                                 "--run-for 2s --screenshot wav.png --record r.csv "
                                 "--input 0=file:st.wav",
                                 "",
                                 "sox -D -r 8000 -c 2 -n -b 16 -e signed-integer st.wav synth 2 "
                                 "square 2 sine 3 vol 0.5 && ");
    ASSERT_EQ(wav.exit_code, 124) << wav.stderr_text();
    EXPECT_TRUE(same_file(wav.dir / "wav.png", generated)) << "the square draws as the generator's";
    for (const Conversion& c : conversions(wav, 0)) {
        const bool high = std::fmod(c.time_s, 0.5) < 0.25;
        EXPECT_EQ(c.code, high ? 192 : 64) << c.time_s;
    }
    const fs::path stereo = kept(wav, "st.wav");
    const HostRun right =
        run_host(TOVA_EXE, "--run-for 1s --record r.csv --input 2=file:" + stereo.string() + "#1");
    ASSERT_EQ(right.exit_code, 124) << right.stderr_text();
    for (const Conversion& c : conversions(right, 2)) {
        const double expected =
            128 + 64 * std::sin(2 * M_PI * 3 * std::floor(c.time_s * 8000) / 8000);
        EXPECT_NEAR(c.code, expected, 1.5) << c.time_s;
    }
}

TEST(SignalSources, FloatWavReplaysFullScale) {
    const HostRun run = run_host(TOVA_EXE, "--run-for 1s --record r.csv --input 2=file:f.wav", "",
                                 "sox -D -r 8000 -n -e floating-point -b 32 f.wav synth 1 "
                                 "sine 2 vol 0.9 && ");
    ASSERT_EQ(run.exit_code, 124) << run.stderr_text();
    const std::vector<Conversion> codes = conversions(run, 2);
    ASSERT_GT(codes.size(), 50U);
    for (const Conversion& c : codes) {
        const double expected =
            128 + 0.9 * 128 * std::sin(2 * M_PI * 2 * std::floor(c.time_s * 8000) / 8000);
        EXPECT_NEAR(c.code, std::min(expected, 255.0), 1.5) << c.time_s;
    }
}

// The demo's sine (10 V, twenty samples a period), kept by sigrok-cli and played at 100 Hz.
TEST(SignalSources, SigrokSessionReplaysItsAnalogChannel) {
    const HostRun run =
        run_host(TOVA_EXE, "--run-for 2s --record r.csv --input 0=file:d.sr:100", "",
                 kSigrokLeaks +
                     "sigrok-cli --driver demo --config samplerate=10k --channels A1 --samples "
                     "200 -o d.sr && ");
    ASSERT_EQ(run.exit_code, 124) << run.stderr_text();
    const std::vector<double> volts = e2e::session_volts(run.dir / "d.sr", "A1");
    ASSERT_EQ(volts.size(), 200U);
    std::set<int> seen;
    for (const Conversion& c : conversions(run, 0)) {
        const double v = volts[static_cast<std::size_t>(std::floor(c.time_s * 100)) % 200];
        EXPECT_NEAR(c.code, std::clamp(v * 51, 0.0, 255.0), 0.51) << c.time_s;
        seen.insert(c.code);
    }
    // Clamped to the board's 0..5 V: 0, 3.09 V and every level from 5 V up.
    EXPECT_GE(seen.size(), 3U) << "a waveform, not a constant";
}

// A CSV of the user's: a time column and volts; each row holds until the next.
TEST(SignalSources, CsvWithATimeColumnHoldsEachRow) {
    const HostRun run =
        run_host(TOVA_EXE, "--run-for 1500ms --record r.csv --input 3=file:v.csv", "",
                 "printf 'time_ms,probe\\n0,1.0\\n500,4.0\\n1000.5,2.5\\n' > v.csv && ");
    ASSERT_EQ(run.exit_code, 124) << run.stderr_text();
    for (const Conversion& c : conversions(run, 3)) {
        const int expected = c.time_s < 0.5 ? 51 : c.time_s < 1.0005 ? 204 : 128;
        EXPECT_EQ(c.code, expected) << c.time_s;
    }
}

// What a run of generators recorded, replayed into a second run, draws the same picture.
TEST(SignalSources, RecordedRunReplaysIntoTheSamePicture) {
    const HostRun first = run_host(TOVA_EXE,
                                   "--run-for 3s --record r.csv --screenshot a.png "
                                   "--input 4=noise:3 --input 5=sine:3:60:100");
    ASSERT_EQ(first.exit_code, 124) << first.stderr_text();
    const fs::path recording = kept(first, "r.csv");
    const fs::path picture = recording.parent_path() / "a.png";
    fs::copy_file(first.dir / "a.png", picture);
    std::string inputs;
    for (int n = 0; n < 8; ++n) {
        inputs += " --input " + std::to_string(n) + "=file:" + recording.string() + "#" +
                  std::to_string(n);
    }
    const HostRun replay = run_host(TOVA_EXE, "--run-for 3s --screenshot b.png" + inputs);
    ASSERT_EQ(replay.exit_code, 124) << replay.stderr_text();
    EXPECT_TRUE(same_file(replay.dir / "b.png", picture));
}

// Bytes written into a FIFO are converted as they come; the writer's end leaves the last code
// and one line, and the program runs on to the end.
TEST(SignalSources, FifoIsLiveAndHoldsItsLastCodeWhenItsWriterEnds) {
    // The writer gives up after a while should the run not open the FIFO.
    const std::string writer =
        "mkfifo f && { timeout 10 sh -c 'sleep 0.2; python3 -c \"import sys; "
        "sys.stdout.buffer.write(bytes([50]*300 + [200]*300))\" > f' & true; } && ";
    const HostRun run =
        run_host(TOVA_EXE, "--run-for 2s --record r.csv --input 0=pipe:f", "", writer);
    ASSERT_EQ(run.exit_code, 124) << run.stderr_text();
    const std::string err = run.stderr_text();
    EXPECT_NE(err.find("input 0=pipe:f is live: the headless run keeps to the wall clock"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("pipe:f: the writer closed it; the input holds its last code, 200\n"),
              std::string::npos)
        << err;
    // A thousand bytes a second against TOVA's 125 conversions of each of its eight inputs.
    EXPECT_NE(err.find("input 0 (ch1) pipe:f gives 1000 samples a second but is converted 125 "
                       "times a second"),
              std::string::npos)
        << err;
    EXPECT_EQ(lines_of(err), "3") << err;
    std::vector<int> changes;
    for (const Conversion& c : conversions(run, 0)) {
        if (changes.empty() || changes.back() != c.code) {
            changes.push_back(c.code);
        }
    }
    EXPECT_EQ(changes, (std::vector<int>{128, 50, 200}));
}

TEST(SignalSources, StandardInputTakesCsvLines) {
    const HostRun run = run_host(TOVA_EXE, "--run-for 1500ms --record r.csv --input 0=- < s.csv",
                                 "", "printf 'time_s,v\\n0,1\\n0.5,4\\n' > s.csv && ");
    ASSERT_EQ(run.exit_code, 124) << run.stderr_text();
    std::vector<int> changes;
    for (const Conversion& c : conversions(run, 0)) {
        if (changes.empty() || changes.back() != c.code) {
            changes.push_back(c.code);
        }
    }
    EXPECT_EQ(changes.back(), 204);
    EXPECT_NE(std::find(changes.begin(), changes.end(), 51), changes.end());
    EXPECT_NE(run.stderr_text().find("-: the writer closed it; the input holds its last code, 204"),
              std::string::npos);
}

// The demo driver's second analog channel is a sine of 10 V and twenty samples a period: at 100
// samples a second, 5 Hz over the full range.
TEST(SignalSources, SigrokDemoDeviceFeedsItsWaveform) {
    const HostRun run = run_host(TOVA_EXE,
                                 "--run-for 2s --record r.csv "
                                 "--input 0=sigrok:demo:samplerate=100:range=-10..10#1");
    ASSERT_EQ(run.exit_code, 124) << run.stderr_text();
    EXPECT_NE(run.stderr_text().find("is live: the headless run keeps to the wall clock"),
              std::string::npos);
    int lowest = 255;
    int highest = 0;
    int rises = 0;
    int previous = -1;
    for (const Conversion& c : conversions(run, 0)) {
        lowest = std::min(lowest, c.code);
        highest = std::max(highest, c.code);
        rises += previous >= 0 && previous < 128 && c.code >= 128 ? 1 : 0;
        previous = c.code;
    }
    EXPECT_LE(lowest, 20);
    EXPECT_GE(highest, 235);
    // About 1.7 s of samples after the device's first block and its delay: 8 or 9 periods.
    EXPECT_GE(rises, 6);
    EXPECT_LE(rises, 10);
}

// SDL's disk driver as the sound card: a 5 Hz square on the left channel, a 2 Hz sine on the
// right; each conversion gets the sample of its moment, so the square's halves last 100 ms each
// and not the 32 ms steps of a block-by-block capture.
TEST(SignalSources, SoundCardKeepsTimeOnBothChannels) {
    const HostRun run = run_host(
        TOVA_EXE, "--run-for 2s --record r.csv --input 0=audio --input 1=audio#1", "",
        "sox -D -r 48000 -c 2 -n -b 16 -e signed-integer -t raw a.raw synth 3 square 5 sine 2 "
        "vol 0.5 && SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILEIN=a.raw ");
    ASSERT_EQ(run.exit_code, 124) << run.stderr_text();
    std::vector<double> edges;
    int previous = -1;
    for (const Conversion& c : conversions(run, 0)) {
        if (previous >= 0 && previous != 128 && c.code != previous) {
            edges.push_back(c.time_s);
        }
        EXPECT_TRUE(c.code == 128 || c.code == 64 || c.code == 192) << c.code;
        previous = c.code;
    }
    ASSERT_GE(edges.size(), 10U);
    // The card is read live, so a loaded host may late-deliver a block now and then: the
    // typical spacing is the wave's half period, and most edges keep to it.
    std::vector<double> spacings;
    for (std::size_t n = 1; n < edges.size(); ++n) {
        spacings.push_back(edges[n] - edges[n - 1]);
    }
    std::sort(spacings.begin(), spacings.end());
    EXPECT_NEAR(spacings[spacings.size() / 2], 0.1, 0.03);
    const auto on_time = std::count_if(spacings.begin(), spacings.end(),
                                       [](double s) { return std::abs(s - 0.1) <= 0.03; });
    EXPECT_GE(static_cast<double>(on_time), 0.8 * static_cast<double>(spacings.size()));
    std::set<int> right;
    for (const Conversion& c : conversions(run, 1)) {
        right.insert(c.code);
    }
    EXPECT_GT(right.size(), 40U) << "the sine, step by step";
}

TEST(SignalSources, ListingShowsTheDemoDriversChannels) {
    const HostRun run = run_host(TOVA_EXE, "--list-sources", "", kSigrokLeaks);
    ASSERT_EQ(run.exit_code, 0) << run.stderr_text();
    std::ifstream in(run.dir / "stdout.txt");
    std::stringstream out;
    out << in.rdbuf();
    EXPECT_NE(out.str().find("sigrok:demo#0   A0\n"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("sound capture devices"), std::string::npos) << out.str();
}

// The replay tests' files, made once by tests/e2e/replay_files.py, copied into a run's directory.
std::string copy_replay_files() {
    static const fs::path made = [] {
        const fs::path dir = e2e::fresh_scratch_dir("replay_files");
        e2e::run_command("cd " + e2e::quoted(dir) +
                         " && python3 '" TESTS_SOURCE_DIR "/e2e/replay_files.py'");
        return dir;
    }();
    return "cp " + e2e::quoted(made) + "/* . && ";
}

// Code n of the replay tests' pattern: neighbours and samples a block apart all differ.
int pattern_code(std::uint64_t n) {
    return static_cast<int>((n * 2654435761ULL >> 13) & 255);
}

// 200000 codes at 100 kHz, played for 3 s: across the blocks the replay reads them in and over
// the loop back to the start, every conversion takes the sample of its time (the recorded time
// is rounded to the microsecond, a tenth of a sample, hence a neighbour may be it).
TEST(SignalSources, LongReplaysPlaySampleForSampleAcrossBlocksAndTheLoop) {
    for (const char* file : {"pattern.raw:100000", "pattern.wav", "pattern.sr", "longnames.sr"}) {
        const HostRun run = run_host(
            TOVA_EXE, std::string("--board sim --run-for 3s --record r.csv --input 0=file:") + file,
            "", copy_replay_files());
        ASSERT_EQ(run.exit_code, 124) << file << ": " << run.stderr_text();
        const std::vector<Conversion> played = conversions(run, 0);
        ASSERT_GT(played.size(), 200U) << file;
        EXPECT_GT(played.back().time_s, 2.5) << file << ": past the loop at 2 s";
        for (const Conversion& c : played) {
            const auto n = static_cast<std::uint64_t>(std::llround(c.time_s * 1e5 - 0.5));
            const std::uint64_t at = n % 200000;
            const bool near = c.code == pattern_code(at) || c.code == pattern_code(at + 1) ||
                              (at > 0 && c.code == pattern_code(at - 1));
            EXPECT_TRUE(near) << file << " at " << c.time_s << ": " << c.code;
        }
    }
}

// A member of a session broken past the first block: the run goes on, the last code good holds,
// and the reason is said once.
TEST(SignalSources, ADamagedSessionSaysSoOnceAndHoldsItsLastCode) {
    const HostRun run =
        run_host(TOVA_EXE, "--board sim --run-for 3s --record r.csv --input 0=file:damaged_late.sr",
                 "", copy_replay_files());
    ASSERT_EQ(run.exit_code, 124) << run.stderr_text();
    const std::string said = run.stderr_text();
    const std::string line =
        "tova: replay: \"damaged_late.sr\": a member of the archive is damaged";
    EXPECT_NE(said.find(line), std::string::npos) << said;
    EXPECT_EQ(said.find(line), said.rfind(line)) << "once: " << said;
    const std::vector<Conversion> played = conversions(run, 0);
    ASSERT_FALSE(played.empty());
    EXPECT_EQ(played.back().code, played[played.size() - 2].code) << "held";
}

struct BadSource {
    const char* words;
    const char* said;
};

// Refused before anything runs: exit 2, one line naming the source, no picture made.
TEST(SignalSources, BadWordsOfEveryKindAreRefusedBeforeTheRun) {
    const std::string files =
        "printf 'hello' > text.wav && printf 'x,y\\n1,2\\n' > nohead.csv && "
        "printf 'abc' > plain.sr && printf 'time_s,v\\n0,zz\\n' > badrow.csv && mkdir dir && " +
        copy_replay_files();
    const BadSource cases[] = {
        {"file:missing.wav", "\"missing.wav\" is not a readable file"},
        {"file:text.wav", "is no WAV file libsndfile reads"},
        {"file:text.wav", "found text beginning \"hello\""},
        {"file:nohead.csv", "its header \"x,y\" names no time column"},
        {"file:badrow.csv", "line 2: the value \"zz\" is no number"},
        {"file:plain.sr", "is no sigrok session (a zip file); found text beginning \"abc\""},
        // What a session's metadata claims is checked before anything believes it.
        {"file:absurd.sr", "its metadata claims \"total analog=1000000\", more than the 4096"},
        {"file:nometa.sr", "is no sigrok session: it has no member \"metadata\""},
        {"file:odd.sr", "holds 6 bytes, no whole number of samples"},
        {"file:damaged_first.sr", "cannot read the samples of recording \"damaged_first.sr\""},
        {"file:pattern.sr#1", "holds 1 analog channel(s), none #1"},
        {"file:text.wav#x", "bad channel"},
        {"pipe:nowhere", "pipe \"nowhere\": No such file or directory"},
        {"pipe:dir", "is a directory"},
        {"sigrok:nosuchdriver", "sigrok driver \"nosuchdriver\" is not in libsigrok"},
        {"sigrok:demo#9", "the device has 5 analog channel(s), none #9"},
        {"sigrok:demo:bogus=1", "option \"bogus=1\" is not understood"},
        {"sigrok:demo:range=5..1", "LOW..HIGH"},
        {"sigrok:", "expected sigrok:DRIVER"},
        {"-#1x", "bad channel"},
        {"audio#7", "a sound card has channels #0 (left) and #1 (right)"},
    };
    for (const BadSource& c : cases) {
        const HostRun run = run_host(
            TOVA_EXE, "--run-for 1s --screenshot s.png --input '0=" + std::string(c.words) + "'",
            "", files);
        EXPECT_EQ(run.exit_code, 2) << c.words;
        const std::string err = run.stderr_text();
        EXPECT_NE(err.find(c.said), std::string::npos) << c.words << ": " << err;
        EXPECT_EQ(lines_of(err), "1") << err;
        EXPECT_FALSE(fs::exists(run.dir / "s.png")) << c.words;
    }
}

}  // namespace
