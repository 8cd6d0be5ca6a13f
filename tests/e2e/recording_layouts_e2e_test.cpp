// Recordings in segments (--record-split), as an interval log (--every) and in the wide layout
// (--wide), read with the formats' own tools only: joined, the segments are the unsplit files.
#include <algorithm>
#include <filesystem>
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

const std::string kInputs = " --input 0=const:200 --input 1=sine:3 --input 2=noise:5";

// The rows of CSV segments one after the other, header left out.
json joined_rows(const std::vector<fs::path>& files) {
    json rows = json::array();
    for (const fs::path& file : files) {
        const json csv = e2e::python_read("csv", file);
        EXPECT_FALSE(csv.is_null()) << file;
        EXPECT_EQ(csv["bad_rows"], 0) << file;
        for (const json& row : csv["rows"]) {
            rows.push_back(row);
        }
    }
    return rows;
}

json joined_frames(const std::vector<fs::path>& files) {
    json frames = json::array();
    for (const fs::path& file : files) {
        const json wav = e2e::python_read("wav", file);
        EXPECT_FALSE(wav.is_null()) << file;
        for (const json& frame : wav["frames"]) {
            frames.push_back(frame);
        }
    }
    return frames;
}

json joined_samples(const std::vector<fs::path>& files) {
    json channels = json::array();
    for (const fs::path& file : files) {
        const json samples = e2e::python_read("samples", file);
        EXPECT_FALSE(samples.is_null()) << file;
        EXPECT_EQ(e2e::run_command("sigrok-cli -i " + e2e::quoted(file) + " --show >/dev/null 2>&1")
                      .exit_code,
                  0)
            << file;
        for (std::size_t n = 0; n < samples.size(); ++n) {
            if (channels.size() <= n) {
                channels.push_back(json::array());
            }
            for (const json& v : samples[n]) {
                channels[n].push_back(v);
            }
        }
    }
    return channels;
}

struct SplitCase {
    const char* rule;
    std::size_t csv_segments;
    std::size_t wav_segments;
    std::size_t sr_segments;
};

// The segments of s.EXT named s-0001.EXT ... s-000N.EXT, each named on stderr and none after.
std::vector<fs::path> segments(const HostRun& run, const std::string& ext, std::size_t count) {
    std::vector<fs::path> files;
    for (std::size_t n = 1; n <= count + 1; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "s-%04zu%s", n, ext.c_str());
        const bool named = run.stderr_text().find("--record: " + std::string(name) +
                                                  ": opened\n") != std::string::npos;
        EXPECT_EQ(named, n <= count) << name << "\n" << run.stderr_text();
        EXPECT_EQ(fs::exists(run.dir / name), n <= count) << name;
        if (n <= count) {
            files.push_back(run.dir / name);
        }
    }
    return files;
}

class SplitRecording : public testing::TestWithParam<SplitCase> {};

// Each segment named on stderr as it opens, whole with its own facts; joined, the segments hold
// the rows and frames of one unsplit recording of the same run, none lost nor doubled.
TEST_P(SplitRecording, SegmentsJoinedAreTheUnsplitFiles) {
    HostRun whole =
        run_host(TOVA_EXE, "--run-for 4s --record w.csv --record w.wav --record w.sr" + kInputs);
    ASSERT_EQ(whole.exit_code, e2e::kExitStopped) << whole.stderr_text();
    // The split run gets the test's directory afresh: the unsplit files move aside.
    const fs::path aside = whole.dir.string() + "-whole";
    fs::remove_all(aside);
    fs::rename(whole.dir, aside);
    whole.dir = aside;
    const HostRun split =
        run_host(TOVA_EXE, "--run-for 4s --record-split " + std::string(GetParam().rule) +
                               " --record s.csv --record s.wav --record s.sr" + kInputs);
    ASSERT_EQ(split.exit_code, e2e::kExitStopped) << split.stderr_text();
    const std::vector<fs::path> csv = segments(split, ".csv", GetParam().csv_segments);
    for (const fs::path& file : csv) {
        EXPECT_TRUE(fs::exists(file.string() + ".json")) << file;
    }
    EXPECT_EQ(joined_rows(csv), joined_rows({whole.dir / "w.csv"}));
    EXPECT_EQ(joined_frames(segments(split, ".wav", GetParam().wav_segments)),
              joined_frames({whole.dir / "w.wav"}));
    EXPECT_EQ(joined_samples(segments(split, ".sr", GetParam().sr_segments)),
              joined_samples({whole.dir / "w.sr"}));
}

INSTANTIATE_TEST_SUITE_P(Recording, SplitRecording,
                         testing::Values(SplitCase{"1s", 4, 4, 4}, SplitCase{"1500ms", 3, 3, 3},
                                         SplitCase{"25kB", 4, 2, 6}));

// Each interval a row: every input's minimum, mean, maximum and count of the conversions in it;
// the counts add up to the conversions, the constant input is exact, the last row ends the run.
TEST(RecordingLayouts, IntervalLogHasMinMeanMaxAndCount) {
    const HostRun log =
        run_host(TOVA_EXE, "--run-for 3500ms --stats --every 500ms --record i.csv" + kInputs);
    ASSERT_EQ(log.exit_code, e2e::kExitStopped) << log.stderr_text();
    const json csv = e2e::python_read("dictrows", log.dir / "i.csv");
    ASSERT_FALSE(csv.is_null());
    ASSERT_EQ(csv["fieldnames"].size(), 1U + 8 * 4);
    EXPECT_EQ(csv["fieldnames"][0], "time_s");
    EXPECT_EQ(csv["fieldnames"][1], "AD0 min (V)");
    EXPECT_EQ(csv["fieldnames"][4], "AD0 count");
    const json& rows = csv["rows"];
    ASSERT_EQ(rows.size(), 7U);
    long total = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const json& row = rows[i];
        EXPECT_DOUBLE_EQ(std::stod(row["time_s"].get<std::string>()), 0.5 * static_cast<double>(i));
        EXPECT_EQ(row["AD0 min (V)"], "3.922");
        EXPECT_EQ(row["AD0 max (V)"], "3.922");
        for (int n = 0; n < 8; ++n) {
            const std::string ad = "AD" + std::to_string(n);
            const double lo = std::stod(row[ad + " min (V)"].get<std::string>());
            const double mean = std::stod(row[ad + " mean (V)"].get<std::string>());
            const double hi = std::stod(row[ad + " max (V)"].get<std::string>());
            EXPECT_LE(lo, mean);
            EXPECT_LE(mean, hi);
            const long count = std::stol(row[ad + " count"].get<std::string>());
            EXPECT_NEAR(static_cast<double>(count), 62, 1)
                << "a conversion of each input every 8 ticks";
            total += count;
        }
    }
    EXPECT_NE(
        log.stderr_text().find("record: i.csv: 3.500 s, " + std::to_string(total) + " conversions"),
        std::string::npos)
        << log.stderr_text();
}

// A row per millisecond, a column per input by name and unit: the WAV's frames in volts.
TEST(RecordingLayouts, WideCsvHasTheFramesOfTheWav) {
    const HostRun run =
        run_host(TOVA_EXE, "--run-for 2s --wide --record w.csv --record w.wav" + kInputs);
    ASSERT_EQ(run.exit_code, e2e::kExitStopped) << run.stderr_text();
    const json csv = e2e::python_read("dictrows", run.dir / "w.csv");
    ASSERT_FALSE(csv.is_null());
    EXPECT_EQ(csv["fieldnames"], json({"time_s", "AD0 (V)", "AD1 (V)", "AD2 (V)", "AD3 (V)",
                                       "AD4 (V)", "AD5 (V)", "AD6 (V)", "AD7 (V)"}));
    const json wav = e2e::python_read("wav", run.dir / "w.wav");
    ASSERT_FALSE(wav.is_null());
    const json& rows = csv["rows"];
    const json& frames = wav["frames"];
    ASSERT_EQ(rows.size(), frames.size());
    const double first = std::stod(rows[0]["time_s"].get<std::string>());
    for (std::size_t k = 0; k < rows.size(); ++k) {
        ASSERT_NEAR(std::stod(rows[k]["time_s"].get<std::string>()),
                    first + static_cast<double>(k) / 1000, 1e-9)
            << "row " << k;
        for (int n = 0; n < 8; ++n) {
            const int code = frames[k][static_cast<std::size_t>(n)];
            char volts[32];
            std::snprintf(volts, sizeof volts, "%d.%02d", code * 500 / 255 / 100,
                          code * 500 / 255 % 100);
            ASSERT_EQ(rows[k]["AD" + std::to_string(n) + " (V)"], volts) << "row " << k;
        }
    }
}

}  // namespace
