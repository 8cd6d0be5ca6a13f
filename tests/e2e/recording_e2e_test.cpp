// --record through the real binaries, headless, read back with the formats' own tools: every
// conversion against its source's formula, the frames against the conversions, the rates and the
// channel names, and what a refused name, a killed run and a full disk leave.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "e2e/host_run.h"
#include "e2e/recording_readers.h"

namespace {

namespace fs = std::filesystem;
using e2e::HostRun;
using e2e::run_host;
using nlohmann::json;
// TOVA's tick: 2458 counts of the 2.4576 MHz clock.
constexpr double kTickSeconds = 2458.0 / 2457600.0;

// The board's generators as the README gives them: round(offset + amplitude * wave(phase)).
int expected_code(const std::string& source, double t) {
    char kind[16] = {};
    double a = 0;
    double b = 127.5;
    double c = 127.5;
    const int fields = std::sscanf(source.c_str(), "%15[a-z]:%lf:%lf:%lf", kind, &a, &b, &c);
    const std::string name(kind);
    if (name == "const" || name == "dac") {
        return name == "const" ? static_cast<int>(a) : 0;  // TOVA leaves the D/A outputs at 0
    }
    const double amplitude = fields >= 3 ? b : 127.5;
    const double offset = fields >= 4 ? c : 127.5;
    const double p = a * t - std::floor(a * t);
    double w = 2 * p - 1;  // ramp
    if (name == "sine") {
        w = std::sin(2 * std::numbers::pi * p);
    } else if (name == "triangle") {
        w = p < 0.25 ? 4 * p : (p < 0.75 ? 2 - 4 * p : 4 * p - 4);
    }
    return std::clamp(static_cast<int>(std::lround(offset + amplitude * w)), 0, 255);
}

std::string volts_text(int code) {
    const int hundredths = code * 500 / 255;
    char text[16];
    std::snprintf(text, sizeof text, "%d.%02d", hundredths / 100, hundredths % 100);
    return text;
}

const std::vector<std::string> kTovaSources = {"const:200", "sine:5", "ramp:1", "triangle:2:60:100",
                                               "dac:0",     "dac:1",  "dac:2",  "dac:3"};

std::string input_options(const std::vector<std::string>& sources) {
    std::string options;
    for (std::size_t n = 0; n < sources.size(); ++n) {
        options += " --input " + std::to_string(n) + "=" + sources[n];
    }
    return options;
}

// One run of TOVA, 2 s, recorded into all three formats; each read back by its own tool.
class TovaRecording : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        run_ = new HostRun(run_host(TOVA_EXE,
                                    "--run-for 2s --state-dump state.json --record "
                                    "r.csv --record r.wav --record r.sr" +
                                        input_options(kTovaSources)));
        csv_ = new json(e2e::python_read("csv", run_->dir / "r.csv"));
        wav_ = new json(e2e::python_read("wav", run_->dir / "r.wav"));
    }
    static void TearDownTestSuite() {
        delete run_;
        delete csv_;
        delete wav_;
    }
    static HostRun* run_;
    static json* csv_;
    static json* wav_;
};
HostRun* TovaRecording::run_ = nullptr;
json* TovaRecording::csv_ = nullptr;
json* TovaRecording::wav_ = nullptr;

// Every conversion, in order: one per tick over the eight inputs in turn, each value its
// source's at the time written, the voltage as boardtest shows it.
TEST_F(TovaRecording, CsvHasEveryConversionWithItsSourcesValue) {
    ASSERT_EQ(run_->exit_code, e2e::kExitStopped) << run_->stderr_text();
    ASSERT_FALSE(csv_->is_null());
    EXPECT_EQ((*csv_)["header"], json({"time_s", "input", "code", "volts"}));
    EXPECT_EQ((*csv_)["bad_rows"], 0);
    const json& rows = (*csv_)["rows"];
    const json state = run_->state();
    EXPECT_EQ(rows.size(), state["board"]["conversion"]["results_strobed"]);
    // A start at the set-up, then one each tick (2 s of 1.00016 ms ticks, less the start-up);
    // the last may still be converting when the run stops.
    const std::size_t in_progress = state["board"]["conversion"]["in_progress"] ? 1 : 0;
    EXPECT_EQ(rows.size() + in_progress, 1 + static_cast<std::size_t>(state["timer"]["ticks"]));
    EXPECT_NEAR(static_cast<double>(rows.size()), 2.0 / kTickSeconds, 3.0);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const double t = rows[i][0];
        const int input = rows[i][1];
        const int code = rows[i][2];
        ASSERT_EQ(input, static_cast<int>(i % 8)) << "row " << i;
        ASSERT_LE(std::abs(code - expected_code(kTovaSources[i % 8], t)), 1)
            << "row " << i << " at " << t << " s of " << kTovaSources[i % 8];
        ASSERT_EQ(rows[i][3], volts_text(code)) << "row " << i;
        if (i > 0) {
            const double step = t - static_cast<double>(rows[i - 1][0]);
            ASSERT_GT(step, 0.9 * kTickSeconds) << "row " << i;
            ASSERT_LT(step, 1.1 * kTickSeconds) << "row " << i;
        }
    }
    const double span = static_cast<double>(rows.back()[0]) - static_cast<double>(rows[1][0]);
    EXPECT_NEAR(span / static_cast<double>(rows.size() - 2), kTickSeconds, 1e-6);
}

// One frame per millisecond of machine time, from the millisecond in which the eighth input had
// its first conversion to the end of the run: frame k holds each input's latest code as it stood
// at the end of its millisecond (a result is there 20 us, the conversion time, after the row's
// time).
TEST_F(TovaRecording, WavHasAFramePerMillisecondHoldingTheLatestCodes) {
    ASSERT_FALSE(wav_->is_null());
    EXPECT_EQ((*wav_)["channels"], 8);
    EXPECT_EQ((*wav_)["sampwidth"], 1);
    EXPECT_EQ((*wav_)["framerate"], 1000);
    const json& frames = (*wav_)["frames"];
    const json& rows = (*csv_)["rows"];
    constexpr double kConversion = 20e-6;
    const double eighth = static_cast<double>(rows[7][0]) + kConversion;
    const double first = std::floor(eighth * 1000) / 1000;
    // To 2 s, and the millisecond the run ends in when it ends a little after.
    EXPECT_GE(frames.size(), std::lround((2.0 - first) * 1000));
    EXPECT_LE(frames.size(), std::lround((2.0 - first) * 1000) + 1);
    std::size_t next = 0;
    std::vector<int> codes(8, -1);
    for (std::size_t k = 0; k < frames.size(); ++k) {
        const double end = first + static_cast<double>(k + 1) / 1000;
        bool near_edge = false;
        for (; next < rows.size(); ++next) {
            const double result = static_cast<double>(rows[next][0]) + kConversion;
            near_edge = near_edge || std::abs(result - end) < 2e-6;
            if (result >= end) {
                break;
            }
            codes[rows[next][1].get<std::size_t>()] = rows[next][2];
        }
        if (near_edge) {
            continue;  // the row's time is rounded to the microsecond
        }
        for (std::size_t n = 0; n < 8; ++n) {
            ASSERT_EQ(frames[k][n], codes[n]) << "frame " << k << " channel " << n;
        }
    }
}

TEST_F(TovaRecording, SoxReadsTheWav) {
    const auto fields = e2e::soxi_fields(run_->dir / "r.wav");
    EXPECT_EQ(fields.at("Channels"), "8");
    EXPECT_EQ(fields.at("Sample Rate"), "1000");
    EXPECT_EQ(fields.at("Sample Encoding"), "8-bit Unsigned Integer PCM");
    const std::vector<std::vector<double>> rows = e2e::sox_dat_rows(run_->dir / "r.wav");
    ASSERT_EQ(rows.size(), (*wav_)["frames"].size());
    ASSERT_EQ(rows[100].size(), 9U);
    EXPECT_NEAR(rows[100][0], 0.1, 1e-9) << "frame 100 at 100 ms";
    EXPECT_NEAR(rows[100][1], (200 - 128) / 128.0, 1e-6) << "const:200 on channel 1";
    EXPECT_NEAR(rows[100][5], -1.0, 1e-6) << "D/A output 0 at 0";
}

// The session: AD0..AD7, analog, the tick's rate, the same frames as the WAV in volts.
TEST_F(TovaRecording, SigrokCliReadsTheSession) {
    const e2e::CommandOutput show =
        e2e::run_command("sigrok-cli -i " + e2e::quoted(run_->dir / "r.sr") + " --show 2>&1");
    ASSERT_EQ(show.exit_code, 0) << show.out;
    EXPECT_NE(show.out.find("Samplerate: 1000\n"), std::string::npos) << show.out;
    for (int n = 0; n < 8; ++n) {
        EXPECT_NE(show.out.find("- AD" + std::to_string(n) + ": analog"), std::string::npos);
    }
    const json& frames = (*wav_)["frames"];
    EXPECT_NE(show.out.find("Analog sample count: " + std::to_string(frames.size())),
              std::string::npos)
        << show.out;
    const e2e::SigrokCsv session = e2e::sigrok_csv(run_->dir / "r.sr");
    ASSERT_EQ(session.exit_code, 0);
    EXPECT_NE(std::find(session.comments.begin(), session.comments.end(),
                        "; Channels (8/8): AD0, AD1, AD2, AD3, AD4, AD5, AD6, AD7"),
              session.comments.end());
    EXPECT_EQ(session.units, "V DC,V DC,V DC,V DC,V DC,V DC,V DC,V DC");
    ASSERT_EQ(session.rows.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        ASSERT_EQ(session.rows[i].size(), 8U) << "sample " << i;
        for (std::size_t n = 0; n < 8; ++n) {
            ASSERT_NEAR(session.rows[i][n], static_cast<int>(frames[i][n]) * 5.0 / 255, 1e-5)
                << "AD" << n << " sample " << i;
        }
    }
}

TEST(Recording, StatsTellWhatWasRecorded) {
    const HostRun run = run_host(TOVA_EXE, "--run-for 1s --stats --record s.csv");
    ASSERT_EQ(run.exit_code, e2e::kExitStopped) << run.stderr_text();
    const std::string line = "record: s.csv: 1.000 s, 1000 conversions, " +
                             std::to_string(fs::file_size(run.dir / "s.csv")) + " bytes\n";
    EXPECT_NE(run.stderr_text().find(line), std::string::npos) << run.stderr_text();
}

}  // namespace
