// --record in the harder cases: boardtest (no timer), names refused before the run, a run killed
// with SIGKILL, a disk that fills up.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "e2e/host_run.h"
#include "e2e/paused_run.h"
#include "e2e/recording_readers.h"

namespace {

namespace fs = std::filesystem;
using e2e::HostRun;
using e2e::run_host;
using nlohmann::json;

std::string file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// boardtest converts the inputs in turn as fast as it goes; D/A output 0, raised three steps by
// the keys, comes back on input 0 through the loopback. Its WAV has a frame per millisecond.
TEST(BoardtestRecording, RecordsTheLoopbackAsTheKeysRaiseIt) {
    const HostRun run = run_host(BOARDTEST_EXE,
                                 "--run-for 2s --state-dump state.json --record b.csv "
                                 "--record b.wav --input 0=dac:0 --input 1=const:77",
                                 "wait 500ms\nkey 1\nkey 1\nkey 1\n");
    ASSERT_EQ(run.exit_code, e2e::kExitStopped) << run.stderr_text();
    const json csv = e2e::python_read("csv", run.dir / "b.csv");
    ASSERT_FALSE(csv.is_null());
    const json& rows = csv["rows"];
    EXPECT_EQ(csv["bad_rows"], 0);
    EXPECT_EQ(rows.size(), run.state()["board"]["conversion"]["results_strobed"]);
    std::vector<int> per_input(8, 0);
    for (const json& row : rows) {
        const double t = row[0];
        const int input = row[1];
        const int code = row[2];
        ++per_input[static_cast<std::size_t>(input)];
        if (input == 0 && t < 0.5) {
            ASSERT_EQ(code, 0) << "before the keys, at " << t;
        } else if (input == 0 && t > 0.6) {
            ASSERT_EQ(code, 3) << "after three steps, at " << t;
        } else if (input == 1) {
            ASSERT_EQ(code, 77);
            ASSERT_EQ(row[3], "1.50");
        }
    }
    const auto [fewest, most] = std::minmax_element(per_input.begin(), per_input.end());
    EXPECT_GT(*fewest, 100);
    EXPECT_LE(*most - *fewest, 1) << "every input in turn";

    const json wav = e2e::python_read("wav", run.dir / "b.wav");
    ASSERT_FALSE(wav.is_null());
    EXPECT_EQ(wav["framerate"], 1000);
    // Frames from the first conversion's result on, one each millisecond, to the end at 2 s.
    const double first_result = static_cast<double>(rows[0][0]) + 20e-6;
    EXPECT_NEAR(static_cast<double>(wav["nframes"]), (2.0 - first_result) * 1000 + 1, 1.0);
    std::vector<int> channel0;
    for (const json& frame : wav["frames"]) {
        channel0.push_back(frame[0]);
    }
    EXPECT_EQ(channel0.front(), 0);
    EXPECT_EQ(channel0.back(), 3);
    EXPECT_TRUE(std::is_sorted(channel0.begin(), channel0.end()));
}

struct RefusedCase {
    const char* options;
    const char* message;
    const char* absent;  // a file the refusal must not have made
};

class RefusedBeforeTheRun : public testing::TestWithParam<RefusedCase> {};

// One line, exit code 2, nothing made, an existing file untouched.
TEST_P(RefusedBeforeTheRun, InOneLine) {
    const HostRun run = run_host(TOVA_EXE, GetParam().options, "",
                                 "echo keep >old.csv && echo keep >old.csv.csv.json && ");
    EXPECT_EQ(run.exit_code, e2e::kExitUsage);
    const std::string err = run.stderr_text();
    EXPECT_NE(err.find(GetParam().message), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_FALSE(fs::exists(run.dir / GetParam().absent));
    EXPECT_EQ(file_text(run.dir / "old.csv"), "keep\n");
}

INSTANTIATE_TEST_SUITE_P(
    Recording, RefusedBeforeTheRun,
    testing::Values(
        RefusedCase{"--record r.txt", "'r.txt' has no recording format", "r.txt"},
        RefusedCase{"--record r.CSV2", "(the name ends in .csv, .wav or .sr)", "r.CSV2"},
        RefusedCase{"--record nodir/r.csv", "there is no directory 'nodir'", "nodir"},
        RefusedCase{"--record r.wav --record old.csv", "'old.csv' exists (--force replaces it)",
                    "r.wav"},
        // The new names are made first: a replacement comes only once they all could be.
        RefusedCase{"--record old.csv --force --record /proc/r.sr", "cannot", "r.sr"},
        RefusedCase{"--record-split 10 --record r.csv",
                    "--record-split: '10' is no duration (1h, 30min, 90s) nor size", "r-0001.csv"},
        RefusedCase{"--record-split 1kB --record r.csv", "must be a size of at least 4096 bytes",
                    "r-0001.csv"},
        RefusedCase{"--record-split 1500us --record r.csv",
                    "must be a whole number of milliseconds", "r-0001.csv"},
        RefusedCase{"--every 0.5ms --record r.csv",
                    "--every: '0.5ms' must be a whole number of milliseconds", "r.csv"},
        RefusedCase{"--every 1s --wide --record r.csv", "--every and --wide: a CSV has one layout",
                    "r.csv"},
        // The companion beside a CSV is made new as the CSV is.
        RefusedCase{"--record old.csv.csv --record r.wav", "'old.csv.csv.json' exists", "r.wav"}));

// --force replaces the file, and a link of that name is replaced, not followed.
TEST(Recording, ForceReplacesTheFileNotWhatALinkNames) {
    const HostRun run =
        run_host(TOVA_EXE, "--run-for 100ms --force --record old.csv --record l.csv", "",
                 "echo keep >old.csv && ln -s target.csv l.csv && ");
    ASSERT_EQ(run.exit_code, e2e::kExitStopped) << run.stderr_text();
    EXPECT_EQ(file_text(run.dir / "old.csv").rfind("time_s,input,code,volts\n", 0), 0U);
    EXPECT_FALSE(fs::is_symlink(run.dir / "l.csv"));
    EXPECT_FALSE(fs::exists(run.dir / "target.csv"));
}

// A live run killed in the middle: the CSV written so far parses to its last row.
TEST(Recording, KilledRealtimeRunLeavesWholeRows) {
    const fs::path dir = e2e::scratch();
    fs::create_directories(dir / "prog");
    e2e::PausedRun run(dir, "exec '" TOVA_EXE
                            "' --realtime --no-printer --program-dir prog --cwd . --run-for 60s "
                            "--record k.csv 2>stderr.txt");
    const fs::path csv = dir / "k.csv";
    ASSERT_TRUE(run.wait_until([&] {
        std::error_code ec;
        return fs::file_size(csv, ec) > 10'000 && !ec;
    }));
    run.kill();
    const std::string text = file_text(csv);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    const json rows = e2e::python_read("csv", csv);
    ASSERT_FALSE(rows.is_null());
    EXPECT_EQ(rows["bad_rows"], 0);
    EXPECT_GT(rows["rows"].size(), 400U);
}

// A file size limit of 16 KiB (32 blocks of sh's 512 bytes) stands for a full disk: each recording
// stops with its message, keeps what it wrote (whole CSV rows, a WAV whose header tells its
// frames), the program runs to the end and the exit code says what happened.
TEST(Recording, FullDiskKeepsWhatWasWritten) {
    const HostRun run =
        run_host(TOVA_EXE, "--run-for 5s --text-dump text.txt --record f.csv --record f.wav", "",
                 "ulimit -f 32 && ");
    EXPECT_EQ(run.exit_code, e2e::kExitRecordingFailed) << run.stderr_text();
    const std::string err = run.stderr_text();
    for (const char* name : {"f.csv", "f.wav"}) {
        EXPECT_NE(err.find("record: " + std::string(name) +
                           ": File too large; the recording stopped, what was written is kept"),
                  std::string::npos)
            << err;
        EXPECT_LE(fs::file_size(run.dir / name), 16384U);
    }
    EXPECT_TRUE(fs::exists(run.dir / "text.txt")) << "the run went on to its end";

    const json csv = e2e::python_read("csv", run.dir / "f.csv");
    ASSERT_FALSE(csv.is_null());
    EXPECT_EQ(csv["bad_rows"], 0);
    EXPECT_GT(csv["rows"].size(), 500U);
    EXPECT_EQ(file_text(run.dir / "f.csv").back(), '\n');

    const json wav = e2e::python_read("wav", run.dir / "f.wav");
    ASSERT_FALSE(wav.is_null());
    EXPECT_GT(wav["nframes"], 1000);
    EXPECT_EQ(wav["frames"].size(), wav["nframes"]);
    EXPECT_EQ(e2e::soxi_fields(run.dir / "f.wav").at("Channels"), "8");
}

}  // namespace
