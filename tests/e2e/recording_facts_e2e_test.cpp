// What every recording says of itself, what a disk full from the start leaves, and what a run
// killed at a given moment keeps of each format; read with the formats' own tools only.
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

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

// 2458 counts of the 2.4576 MHz clock.
constexpr double kTovaTickHz = 2457600.0 / 2458.0;

// An ISO 8601 UTC time within a day of now (the clock of the machine running the test).
void expect_recent_utc(const std::string& text) {
    // 2026-12-20T16:43:00.123Z: the date and time to the second, then .mmm and Z.
    ASSERT_EQ(text.size(), 24U) << text;
    std::tm utc{};
    const char* rest = ::strptime(text.c_str(), "%Y-%m-%dT%H:%M:%S", &utc);
    ASSERT_EQ(rest, text.c_str() + 19) << text;
    EXPECT_TRUE(rest[0] == '.' && std::isdigit(rest[1]) && std::isdigit(rest[2]) &&
                std::isdigit(rest[3]) && rest[4] == 'Z')
        << text;
    const double age = std::difftime(std::time(nullptr), ::timegm(&utc));
    EXPECT_LT(std::abs(age), 86400.0) << text;
}

class RecordingFacts : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        run_ = new HostRun(run_host(TOVA_EXE,
                                    "--run-for 1s --record r.csv --record r.wav --record r.sr "
                                    "--input 0=const:200 --input 3=sine:5"));
    }
    static void TearDownTestSuite() { delete run_; }
    static std::string source_of(std::size_t n) {
        return n == 0 ? "const:200" : n == 3 ? "sine:5" : "default";
    }
    static HostRun* run_;
};
HostRun* RecordingFacts::run_ = nullptr;

// The CSV stays one a spreadsheet and csv.DictReader open as it is; its facts are beside it.
TEST_F(RecordingFacts, CsvHasItsFactsInAJsonBesideIt) {
    ASSERT_EQ(run_->exit_code, e2e::kExitStopped) << run_->stderr_text();
    const json rows = e2e::python_read("dict", run_->dir / "r.csv");
    EXPECT_EQ(rows["fieldnames"], json({"time_s", "input", "code", "volts"}));
    EXPECT_GT(rows["rows"], 990);
    std::ifstream in(run_->dir / "r.csv.json");
    const json facts = json::parse(in, nullptr, false);
    ASSERT_FALSE(facts.is_discarded());
    EXPECT_EQ(facts["program"], "TOVA");
    EXPECT_EQ(facts["board_address"], "00D0");
    expect_recent_utc(facts["start_utc"]);
    EXPECT_EQ(facts["start_machine_time_s"], "0.000000");
    EXPECT_NEAR(std::stod(facts["tick_hz"].get<std::string>()), kTovaTickHz, 1e-5);
    ASSERT_EQ(facts["inputs"].size(), 8U);
    for (std::size_t n = 0; n < 8; ++n) {
        const json& input = facts["inputs"][n];
        EXPECT_EQ(input["source"], source_of(n));
        EXPECT_EQ(input["name"], "AD" + std::to_string(n));
        EXPECT_EQ(input["unit"], "V");
    }
}

// The WAV: a bext chunk (start date and time, frame 0's machine time, the tick, the inputs) and
// INFO strings; the session: its metadata, the channels by name; both tell the same frame 0.
TEST_F(RecordingFacts, WavAndSessionTellTheSameStart) {
    const json riff = e2e::python_read("riff", run_->dir / "r.wav");
    ASSERT_FALSE(riff.is_null());
    const json& bext = riff["bext"];
    ASSERT_FALSE(bext.is_null());
    EXPECT_EQ(bext["originator"], "TOVA");
    const std::string description = bext["description"];
    EXPECT_NE(description.find("TOVA at board 00D0, started "), std::string::npos) << description;
    EXPECT_NE(description.find("tick 999.837"), std::string::npos) << description;
    const std::string history = bext["coding_history"];
    EXPECT_NE(history.find("0=const:200 (AD0, V); 1=default (AD1, V)"), std::string::npos);
    EXPECT_NE(history.find("3=sine:5 (AD3, V)"), std::string::npos);
    const std::string comment = riff["info"]["ICMT"];
    EXPECT_NE(comment.find(description), std::string::npos) << comment;

    const json session = e2e::python_read("session", run_->dir / "r.sr");
    ASSERT_FALSE(session.is_null());
    EXPECT_TRUE(session["bad_member"].is_null());
    const json& device = session["metadata"]["device 1"];
    EXPECT_EQ(device["samplerate"], "1 kHz");
    const json& facts = session["metadata"]["recording"];
    EXPECT_EQ(facts["program"], "TOVA");
    EXPECT_EQ(facts["board address"], "00D0");
    expect_recent_utc(facts["start utc"]);
    EXPECT_EQ(bext["origination_date"], facts["start utc"].get<std::string>().substr(0, 10));
    EXPECT_EQ(bext["origination_time"], facts["start utc"].get<std::string>().substr(11, 8));
    for (std::size_t n = 0; n < 8; ++n) {
        EXPECT_EQ(device["analog" + std::to_string(n + 1)], "AD" + std::to_string(n));
        EXPECT_EQ(facts["input" + std::to_string(n)], source_of(n));
    }
    // Frame 0 lies within the first 8 ticks, on a millisecond.
    const std::string frame0 = facts["frame 0 machine time s"];
    EXPECT_EQ(bext["originator_reference"], "machine time " + frame0 + " s");
    const double t0 = std::stod(frame0);
    EXPECT_LT(t0, 9.0 / kTovaTickHz);
    EXPECT_NEAR(t0 * 1000, std::round(t0 * 1000), 1e-9);

    const e2e::CommandOutput show =
        e2e::run_command("sigrok-cli -i " + e2e::quoted(run_->dir / "r.sr") + " --show 2>&1");
    EXPECT_NE(show.out.find("- AD3: analog"), std::string::npos) << show.out;
}

struct FullDiskCase {
    const char* name;
};

class FullDiskFromTheStart : public testing::TestWithParam<FullDiskCase> {};

// Nothing could be written: --stats says so, not a count made up from the header.
TEST_P(FullDiskFromTheStart, StatsTellNothingWritten) {
    const std::string name = GetParam().name;
    const fs::path dir = e2e::scratch();
    // The limit applies to every file the host writes, stderr included: stderr goes to a pipe.
    const e2e::CommandOutput run =
        e2e::run_command("cd " + e2e::quoted(dir) +
                         " && (ulimit -f 0; '" TOVA_EXE
                         "' --headless --no-printer --cwd . --run-for 500ms --stats --record " +
                         name + "; echo exit $? >&2) 2>&1 | cat");
    EXPECT_NE(run.out.find("exit " + std::to_string(e2e::kExitRecordingFailed)), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("record: " + name +
                           ": 0.000 s, 0 conversions, 0 bytes; stopped: File too large\n"),
              std::string::npos)
        << run.out;
}

INSTANTIATE_TEST_SUITE_P(Recording, FullDiskFromTheStart,
                         testing::Values(FullDiskCase{"f.csv"}, FullDiskCase{"f.wav"},
                                         FullDiskCase{"f.sr"}));

struct KillCase {
    const char* at;  // the machine time the run stands still at before the kill
    double seconds;
};

class KilledHeadless : public testing::TestWithParam<KillCase> {};

// A headless run killed keeps all of every file but the chunk in progress (4096 frames, 64 KiB
// of rows; the files begin with their first chunk): the CSV in whole rows, the WAV with a header
// that tells its frames, the session whole, readable by sigrok-cli. The run goes on after the
// script's text until the kill lands (seconds of machine time in a fast build), so the files
// are held to the script's time from below and to one another from above.
TEST_P(KilledHeadless, KeepsAllButTheLastChunk) {
    const fs::path dir = e2e::scratch();
    fs::create_directories(dir / "prog");
    std::ofstream(dir / "script.txt") << "wait " << GetParam().at << "\ntext pause.txt\n";
    e2e::PausedRun run(dir, "exec '" TOVA_EXE
                            "' --headless --no-printer --program-dir prog --cwd . "
                            "--script script.txt --record k.csv --record k.wav --record k.sr "
                            "2>stderr.txt");
    ASSERT_TRUE(run.wait_for_pause());
    run.kill();
    const double frames = GetParam().seconds * 1000;
    constexpr double kChunk = 4096;

    const std::string csv_text = [&] {
        std::ifstream in(dir / "k.csv", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    ASSERT_FALSE(csv_text.empty());
    EXPECT_EQ(csv_text.back(), '\n');
    const json csv = e2e::python_read("csv", dir / "k.csv");
    ASSERT_FALSE(csv.is_null());
    EXPECT_EQ(csv["bad_rows"], 0);
    EXPECT_GE(static_cast<double>(csv["rows"].size()), frames - kChunk);

    const json wav = e2e::python_read("wav", dir / "k.wav");
    ASSERT_FALSE(wav.is_null());
    EXPECT_EQ(wav["frames"].size(), wav["nframes"]);
    EXPECT_GE(static_cast<double>(wav["nframes"]), frames - kChunk);

    const json session = e2e::python_read("session", dir / "k.sr");
    ASSERT_FALSE(session.is_null());
    EXPECT_TRUE(session["bad_member"].is_null());
    const e2e::CommandOutput show =
        e2e::run_command("sigrok-cli -i " + e2e::quoted(dir / "k.sr") + " --show 2>&1");
    EXPECT_EQ(show.exit_code, 0) << show.out;
    const std::size_t count = show.out.find("Analog sample count: ");
    ASSERT_NE(count, std::string::npos) << show.out;
    const double samples = std::stod(show.out.substr(count + 21));
    EXPECT_GE(samples, frames - kChunk);
    const auto wav_frames = static_cast<double>(wav["nframes"]);
    EXPECT_LE(samples, wav_frames + kChunk);
    EXPECT_LE(wav_frames, samples + kChunk);
}

INSTANTIATE_TEST_SUITE_P(Recording, KilledHeadless,
                         testing::Values(KillCase{"6s", 6.0}, KillCase{"9500ms", 9.5},
                                         KillCase{"21s", 21.0}));

// A live run killed keeps all but about the last second of wall time of each file (they are
// written once a second): 3.5 s after the start, at least 1.5 s of frames and rows, by a wide
// margin for a loaded host.
TEST(RecordingKilledLive, KeepsAllButTheLastSeconds) {
    const fs::path dir = e2e::scratch();
    fs::create_directories(dir / "prog");
    e2e::PausedRun run(dir, "exec '" TOVA_EXE
                            "' --realtime --no-printer --program-dir prog --cwd . --run-for 60s "
                            "--record k.csv --record k.wav --record k.sr 2>stderr.txt");
    const auto started = std::chrono::steady_clock::now();
    run.wait_until(
        [&] {
            return std::chrono::steady_clock::now() - started > std::chrono::milliseconds(3500);
        },
        std::chrono::seconds(10));
    run.kill();
    constexpr double kAtLeast = 1500;
    const json csv = e2e::python_read("csv", dir / "k.csv");
    ASSERT_FALSE(csv.is_null());
    EXPECT_EQ(csv["bad_rows"], 0);
    EXPECT_GE(static_cast<double>(csv["rows"].size()), kAtLeast);
    const json wav = e2e::python_read("wav", dir / "k.wav");
    ASSERT_FALSE(wav.is_null());
    EXPECT_GE(static_cast<double>(wav["nframes"]), kAtLeast);
    const json session = e2e::python_read("session", dir / "k.sr");
    ASSERT_FALSE(session.is_null());
    EXPECT_TRUE(session["bad_member"].is_null());
    const json samples = e2e::python_read("samples", dir / "k.sr");
    ASSERT_EQ(samples.size(), 8U);
    EXPECT_GE(static_cast<double>(samples[0].size()), kAtLeast);
}

}  // namespace
