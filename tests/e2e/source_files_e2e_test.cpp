// Files and streams as other tools make them, into the real binary: sigrok-cli's own CSV, a
// spreadsheet's ';' and decimal commas, a scope's header, a ±10 V session with its range, and a
// two-column stream feeding two inputs from standard input and from a FIFO. Each input's codes,
// read back from the run's --record CSV, are checked against the values Python's csv module (or
// sigrok-cli) reads from the same file. And the words that are refused or doubted, by their first
// line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "e2e/conversions.h"
#include "e2e/host_run.h"
#include "e2e/recording_readers.h"

namespace {

using e2e::Conversion;
using e2e::conversions;
using e2e::HostRun;
using e2e::run_host;

struct Sample {
    double time_s;
    double value;
};

// Column `column` of the rows of `file` whose fields are all numbers, as Python reads them; the
// time from column `time_column`, or the rows `rate` a second when it is negative.
std::vector<Sample> samples_of(const HostRun& run, const char* file, int column, int time_column,
                               double rate, const std::string& delimiter = ",") {
    const nlohmann::json table = e2e::python_read("table", run.dir / file, "'" + delimiter + "'");
    std::vector<Sample> out;
    if (table.is_null()) {
        ADD_FAILURE() << file << " does not read";
        return out;
    }
    for (const nlohmann::json& row : table["rows"]) {
        const double time = time_column >= 0
                                ? row[static_cast<std::size_t>(time_column)].get<double>()
                                : static_cast<double>(out.size()) / rate;
        out.push_back({time, row[static_cast<std::size_t>(column)].get<double>()});
    }
    return out;
}

// The sample that holds at a conversion recorded at `time_s` (to the microsecond): the last one
// whose time has come, the first before it.
double sample_at(const std::vector<Sample>& samples, double time_s) {
    const auto after = std::upper_bound(samples.begin(), samples.end(), time_s + 0.5e-6 + 1e-9,
                                        [](double t, const Sample& s) { return t < s.time_s; });
    return after == samples.begin() ? samples.front().value : std::prev(after)->value;
}

int code_of(double value, double low, double high) {
    return static_cast<int>(std::clamp(std::lround((value - low) * 255 / (high - low)), 0L, 255L));
}

// Every conversion of `input` against the samples, the codes they give spread wide.
void expect_codes(const HostRun& run, int input, const std::vector<Sample>& samples, double low,
                  double high, int at_least_codes) {
    ASSERT_FALSE(samples.empty());
    std::vector<int> seen;
    const std::vector<Conversion> converted = conversions(run, input);
    ASSERT_GT(converted.size(), 100U) << input;
    for (const Conversion& c : converted) {
        ASSERT_EQ(c.code, code_of(sample_at(samples, c.time_s), low, high))
            << "input " << input << " at " << c.time_s << " s";
        seen.push_back(c.code);
    }
    std::sort(seen.begin(), seen.end());
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    EXPECT_GE(static_cast<int>(seen.size()), at_least_codes) << "input " << input;
}

// sigrok-cli's CSV as it writes it: comment lines, its "A0: ... V DC" lines, a header of units
// ("V DC,V DC") and no time column; the columns by their channels' names, the rate from its
// comments, the demo's ±10 V by their range.
TEST(SourceFiles, SigrokCliCsvReplaysByChannelName) {
    const HostRun run = run_host(
        TOVA_EXE,
        "--run-for 2s --record r.csv --input 0=file:d.csv#A1:range=-10..10 "
        "--input 1=file:d.csv#A0:range=-10..10",
        "",
        e2e::kSigrokLeaks +
            "sigrok-cli --driver demo --config samplerate=100 --channels A0,A1 --samples 300 "
            "-O csv -o d.csv && ");
    ASSERT_EQ(run.exit_code, 124) << run.stderr_text();
    EXPECT_EQ(run.stderr_text(), "") << "100 rows a second, converted 125 times a second";
    expect_codes(run, 0, samples_of(run, "d.csv", 1, -1, 100), -10, 10, 10);
    expect_codes(run, 1, samples_of(run, "d.csv", 0, -1, 100), -10, 10, 2);
}

// What a European spreadsheet saves: ';' between the fields, decimal commas, units in brackets.
TEST(SourceFiles, SemicolonsAndDecimalCommas) {
    const HostRun run = run_host(
        TOVA_EXE, "--run-for 2s --record r.csv --input 2=file:eu.csv#Druck --input 3=file:eu.csv#0",
        "",
        "python3 - <<'EOF'\n"
        "import csv, math\n"
        "with open('eu.csv', 'w', newline='') as f:\n"
        "    w = csv.writer(f, delimiter=';')\n"
        "    w.writerow(['Time [ms]', 'Temperatur [V]', 'Druck [V]'])\n"
        "    for k in range(200):\n"
        "        w.writerow([str(k * 10), ('%.3f' % (2.5 + 2 * math.sin(k / 10)))"
        ".replace('.', ','), ('%.2f' % (k / 40)).replace('.', ',')])\n"
        "EOF\n");
    ASSERT_EQ(run.exit_code, 124) << run.stderr_text();
    std::vector<Sample> temperature = samples_of(run, "eu.csv", 1, 0, 0, ";");
    for (Sample& s : temperature) {
        s.time_s /= 1000;
    }
    std::vector<Sample> pressure = samples_of(run, "eu.csv", 2, 0, 0, ";");
    for (Sample& s : pressure) {
        s.time_s /= 1000;
    }
    expect_codes(run, 2, pressure, 0, 5, 150);
    expect_codes(run, 3, temperature, 0, 5, 80);
}

// A scope's header, its times around the trigger at 0 (played from the first row) and a
// channel in millivolts.
TEST(SourceFiles, ScopeHeaderWithUnitsAndATimeBeforeTheTrigger) {
    const HostRun run =
        run_host(TOVA_EXE, "--run-for 2s --record r.csv --input 0=file:scope.csv#CH2", "",
                 "python3 - <<'EOF'\n"
                 "import math\n"
                 "with open('scope.csv', 'w') as f:\n"
                 "    f.write('Time [s],CH1 [V],CH2 [mV]\\n')\n"
                 "    for k in range(1000):\n"
                 "        t = -0.5 + k / 1000\n"
                 "        f.write('%.3f,0,%.1f\\n' % (t, 2500 + 2000 * "
                 "math.sin(2 * math.pi * t)))\n"
                 "EOF\n");
    ASSERT_EQ(run.exit_code, 124) << run.stderr_text();
    std::vector<Sample> millivolts = samples_of(run, "scope.csv", 2, 0, 0);
    for (Sample& s : millivolts) {
        s.time_s += 0.5;
        s.value /= 1000;
    }
    expect_codes(run, 0, millivolts, 0, 5, 80);
}

// A session of the demo's ±10 V sine: with range=-10..10 the codes run across 0..255 instead of
// clipping at 0 and 255.
TEST(SourceFiles, SessionOfTenVoltsWithItsRange) {
    const HostRun run =
        run_host(TOVA_EXE, "--run-for 2s --record r.csv --input 0=file:d.sr#0:range=-10..10", "",
                 e2e::kSigrokLeaks +
                     "sigrok-cli --driver demo --config samplerate=100 --channels A1 --samples "
                     "200 -o d.sr && ");
    ASSERT_EQ(run.exit_code, 124) << run.stderr_text();
    const std::vector<double> volts = e2e::session_volts(run.dir / "d.sr", "A1");
    ASSERT_EQ(volts.size(), 200U);
    int clipped = 0;
    int lowest = 255;
    int highest = 0;
    const std::vector<Conversion> converted = conversions(run, 0);
    for (const Conversion& c : converted) {
        const double v = volts[static_cast<std::size_t>(std::floor(c.time_s * 100)) % 200];
        EXPECT_NEAR(c.code, (v + 10) * 255 / 20, 0.51) << c.time_s;
        clipped += c.code == 0 || c.code == 255 ? 1 : 0;
        lowest = std::min(lowest, c.code);
        highest = std::max(highest, c.code);
    }
    EXPECT_LE(lowest, 3);
    EXPECT_GE(highest, 252);
    EXPECT_LT(clipped * 10, static_cast<int>(converted.size())) << "not clipped";
}

// The state dump says what each input measures, in its unit.
TEST(SourceFiles, StateDumpGivesTheNameAndTheValueInItsUnit) {
    const HostRun run = run_host(TOVA_EXE,
                                 "--run-for 200ms --state-dump state.json "
                                 "--input 1=const:51:name=oven:scale=0..500degC");
    ASSERT_EQ(run.exit_code, 124) << run.stderr_text();
    const nlohmann::json input = run.state()["board"]["measured"][1];
    EXPECT_EQ(input["pen"], "ch2");
    EXPECT_EQ(input["name"], "oven");
    EXPECT_EQ(input["unit"], "degC");
    EXPECT_EQ(input["code"], 51);
    EXPECT_DOUBLE_EQ(input["value"].get<double>(), 100.0);
    EXPECT_EQ(run.state()["board"]["measured"][0]["unit"], "V");
}

struct StreamCase {
    const char* name;
    const char* start;    // the shell's start of the run
    const char* inputs;   // the two inputs' words
    const char* stream;   // as the end's line names it
    const char* columns;  // as the end's line names the inputs
};

class TwoColumnStream : public testing::TestWithParam<StreamCase> {};

// One line of two codes a row, 100 rows a second for a second (the run's three leave room for
// a slow start of the writer): each input takes its column, and both are
// played by one clock, so that the two codes of a row are converted together.
TEST_P(TwoColumnStream, FeedsTwoInputsInStep) {
    const StreamCase& c = GetParam();
    const std::string writer =
        "cat > gen.py <<'EOF'\n"
        "print('time_s,a_code,b_code')\n"
        "for k in range(100):\n"
        "    print('%.2f,%d,%d' % (k / 100, k, 255 - k))\n"
        "EOF\n" +
        std::string(c.start);
    const HostRun run =
        run_host(TOVA_EXE, "--run-for 3s --record r.csv " + std::string(c.inputs), "", writer);
    ASSERT_EQ(run.exit_code, 124) << run.stderr_text();
    const std::string end =
        std::string(c.stream) +
        ": the writer closed it; the inputs hold their last codes: " + c.columns + "\n";
    EXPECT_NE(run.stderr_text().find(end), std::string::npos) << run.stderr_text();

    const std::vector<Conversion> a = conversions(run, 0);
    const std::vector<Conversion> b = conversions(run, 1);
    // Before the first row: the idle code; then the rows in their order, none missed.
    std::vector<int> a_codes;
    for (const Conversion& conversion : a) {
        if (a_codes.empty() && conversion.code == 128) {
            continue;
        }
        ASSERT_TRUE(a_codes.empty() || conversion.code >= a_codes.back()) << conversion.time_s;
        a_codes.push_back(conversion.code);
    }
    a_codes.erase(std::unique(a_codes.begin(), a_codes.end()), a_codes.end());
    EXPECT_EQ(a_codes.size(), 100U) << "every row, 10 ms each, converted every 8 ms";
    // Input 1 is converted a tick after input 0: the same row, or the next one.
    std::size_t paired = 0;
    std::size_t next_a = 0;
    for (const Conversion& conversion : b) {
        while (next_a + 1 < a.size() && a[next_a + 1].time_s <= conversion.time_s) {
            ++next_a;
        }
        const int a_code = a[next_a].code;
        if (a_code == 128 && conversion.code == 128) {
            continue;  // no row yet
        }
        EXPECT_TRUE(conversion.code == 255 - a_code || conversion.code == 254 - a_code)
            << "at " << conversion.time_s << " s: a " << a_code << ", b " << conversion.code;
        ++paired;
    }
    EXPECT_GT(paired, 100U);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, TwoColumnStream,
    testing::Values(StreamCase{"standard_input", "python3 gen.py | ",
                               "--input 0=-#a_code --input 1=-#1", "-", "-#a_code 99, -#1 156"},
                    StreamCase{"fifo",
                               "mkfifo f && { timeout 10 sh -c 'sleep 0.2; python3 gen.py > f' & "
                               "true; } && ",
                               "--input 0=pipe:f#a_code --input 1=pipe:f#b_code", "pipe:f",
                               "pipe:f#a_code 99, pipe:f#b_code 156"}),
    [](const testing::TestParamInfo<StreamCase>& param_info) {
        return std::string(param_info.param.name);
    });

// A writer that never ends its line costs nothing: the line is passed over, said once.
TEST(SourceFiles, EndlessLineIsPassedOverAndSaidOnce) {
    const HostRun run = run_host(
        TOVA_EXE, "--run-for 1s --input 0=-", "",
        "{ printf 'a,b\\n'; head -c 300000 /dev/zero | tr '\\0' 1; printf '\\n2,3\\n'; } | ");
    ASSERT_EQ(run.exit_code, 124) << run.stderr_text();
    const std::string err = run.stderr_text();
    EXPECT_NE(err.find("-: a line longer than 4096 bytes is passed over\n"), std::string::npos)
        << err;
    EXPECT_EQ(err.find("passed over"), err.rfind("passed over")) << "once";
    EXPECT_NE(err.find("the input holds its last code, 102"), std::string::npos)
        << "the line after it read: 2 V";
}

struct Said {
    const char* options;
    int exit_code;
    const char* first_line;  // of stderr; empty: nothing said
};

// Refused words, with exit code 2, and doubtful ones, taken with one line: what each says first.
TEST(SourceFiles, BadAndDoubtfulWordsSayWhy) {
    const Said cases[] = {
        {"--input 0=file:x.csv#temp", 2,
         "tova: --input: recording \"x.csv\": its header \"time_s,a\" has no column \"temp\" "
         "(see --help)"},
        {"--input 0=file:x.csv#2", 2,
         "tova: --input: recording \"x.csv\": its header \"time_s,a\" has 1 value column(s), none "
         "#2 (see --help)"},
        {"--input 0=file:x.csv:range=5..1", 2,
         "tova: --input: range \"5..1\" is no LOW..HIGH with HIGH above LOW (the source's values "
         "that give 0 V and 5 V) (see --help)"},
        {"--input 0=sine:1:range=0..5", 2,
         "tova: --input: a generator's amplitude and offset are codes: range= is for files, "
         "streams, instruments and the sound card (see --help)"},
        {"--input 0=const:9:name=much.too.long.a.name", 2,
         "tova: --input: name \"much.too.long.a.name\" is no name of up to 12 letters, digits, "
         "'_', '-' or '.' (see --help)"},
        {"--input 0=const:9:scale=0..500:deg/C/x/y", 2,
         "tova: --input: scale \"0..500deg/C/x/y\" is no LOW..HIGH[UNIT] (what 0 V and 5 V mean, "
         "as in 0..500degC; a unit of up to 8 characters) (see --help)"},
        {"--input 0=file:x.wav#left", 2,
         "tova: --input: bad channel \"#left\" (#N, counted from 0) (see --help)"},
        {"--input 0=-#9x", 2,
         "tova: --input: bad channel \"#9x\" (#N, counted from 0, or a column's name) (see "
         "--help)"},
        {"--input 0=sine:1 --input 0=sine:2", 124,
         "tova: --input 0 is given twice: sine:2 replaces sine:1"},
        {"--input 0=sine:1:500:0", 124,
         "tova: --input 0=sine:1:500:0: the wave spans codes -500..500, beyond the board's "
         "0..255: it is clipped"},
        {"--input 0=sine:100", 124,
         "tova: input 0 (ch1) sine:100 is a 100 Hz wave but is converted 125 times a second: "
         "what changes faster than 62.5 Hz draws as a false, slower wave"},
        {"--input 0=file:x.csv#a:scale=0..100%:name=level", 124, ""},
    };
    for (const Said& c : cases) {
        const HostRun run = run_host(TOVA_EXE, "--run-for 200ms " + std::string(c.options), "",
                                     "printf 'time_s,a\\n0,1\\n' > x.csv && ");
        EXPECT_EQ(run.exit_code, c.exit_code) << c.options;
        const std::string err = run.stderr_text();
        EXPECT_EQ(err.substr(0, err.find('\n')), c.first_line) << c.options;
    }
}

}  // namespace
