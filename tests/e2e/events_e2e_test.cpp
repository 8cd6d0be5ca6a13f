// Alarms, marks and the event log through the real binaries, headless: the log read with Python's
// json module line by line, the alarm times against the conversions of a CSV recording of the
// same run, the alarm's program a small shell script of the test's own.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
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

// The exit status that --exit-on-alarm gives at a raise, as opposed to `e2e::kExitStopped` for a
// run that reached its limit.
constexpr int kExitAlarm = 122;

// Every line of the log, each parsed on its own by Python's json module; null when one is no
// JSON or the file does not end with a whole line.
json read_event_log(const fs::path& path) {
    // Python checks the text as a whole first: an empty log has no final newline and fails the
    // assertion, as does one whose last line was cut. The lines are then parsed one by one, so a
    // blank or broken line fails too, and printed again as one array for this side to read.
    const e2e::CommandOutput out = e2e::run_command(
        "python3 -c 'import json,sys\n"
        "text = open(sys.argv[1], encoding=\"utf-8\").read()\n"
        "assert text.endswith(\"\\n\")\n"
        "print(json.dumps([json.loads(line) for line in text.splitlines()]))' " +
        e2e::quoted(path) + " 2>&1");
    // Parsing without exceptions gives a discarded value on bad output, and that is no array
    // either. The callers' `is_array` check thus covers a missing file, a broken line and
    // unreadable output alike.
    return out.exit_code == 0 ? json::parse(out.out, nullptr, false) : json(nullptr);
}

// Keeps the order of the log, on which the tests that index the result or compare it pairwise
// rely. Each line must have an "event" member, because looking up a missing key in a constant
// object is not a checked access.
std::vector<json> events_of(const json& log, const std::string& kind) {
    std::vector<json> found;
    for (const json& line : log) {
        if (line["event"] == kind) {
            found.push_back(line);
        }
    }
    return found;
}

// Gives an empty string when the file does not exist, which lets the killed-run test poll for a
// log that has not been created yet.
std::string file_text(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The conversions of board input 0 in a CSV recording: (time_s, code).
std::vector<std::pair<double, int>> input0_rows(const fs::path& csv) {
    const json table = e2e::python_read("csv", csv);
    std::vector<std::pair<double, int>> rows;
    for (const json& row : table["rows"]) {
        // The columns are time, board input and code, in that order; rows of the other inputs are
        // passed over.
        if (row[1] == 0) {
            rows.emplace_back(row[0], row[2]);
        }
    }
    return rows;
}

// What a high alarm must do on those conversions: beyond above `beyond_above`, cleared at or
// below `clears_at`, raised once beyond for `delay_s`. "+T" and "-T" with T in microseconds.
std::vector<std::string> expected_changes(const std::vector<std::pair<double, int>>& rows,
                                          int beyond_above, int clears_at, double delay_s) {
    // A second, small model of the alarm that the log is held against. `raised` is the alarm's
    // state, `pending` means beyond the limit but not yet long enough, and `since` counts only
    // while `pending` is set.
    std::vector<std::string> changes;
    bool raised = false;
    bool pending = false;
    double since = 0;
    for (const auto& [t, code] : rows) {
        // Times are compared as whole microseconds. The log and the recording each write the time
        // as decimal text, and rounding keeps a difference in the last digits from counting as a
        // different conversion.
        const auto us = std::to_string(std::llround(t * 1e6));
        // A raised alarm looks at `clears_at` alone. With a band, a code between the two limits
        // matches no branch and the state stays: for 229 and 204, code 210 neither clears a raised
        // alarm nor raises a cleared one.
        if (raised && code <= clears_at) {
            raised = false;
            changes.push_back("-" + us);
        } else if (!raised && code > beyond_above) {
            if (!pending) {
                pending = true;
                since = t;
            }
            // With no delay the first conversion beyond the limit raises at once, as 0 >= -1e-7.
            // The small allowance is for the subtraction of two doubles: a wait of exactly 0.1 s
            // may come out a hair shorter, which would move the raise to the next conversion.
            if (t - since >= delay_s - 1e-7) {
                raised = true;
                pending = false;
                changes.push_back("+" + us);
            }
        } else if (!raised) {
            // One conversion back within the limit drops the wait, and the next one beyond it
            // starts counting from zero. Separate short spikes therefore never add up to the
            // delay.
            pending = false;
        }
    }
    return changes;
}

// Writes the log's changes in the form `expected_changes` uses, such as "+401000" for a raise at
// 0.401 s, so that the two lists can be compared whole, order included.
std::vector<std::string> logged_changes(const json& log) {
    std::vector<std::string> changes;
    for (const json& alarm : events_of(log, "alarm")) {
        const double t = alarm["t"];
        changes.push_back((alarm["change"] == "raised" ? "+" : "-") +
                          std::to_string(std::llround(t * 1e6)));
    }
    return changes;
}

// One row of the alarm table. The two codes are worked out by hand from the alarm's text with
// volts = code * 5 / 255: code 229 is 4.49 V and 230 is 4.51 V, so "ch1>4.5V" is beyond from 230
// on. A row whose alarm text changes needs its codes changed too.
struct AlarmCase {
    const char* name;
    const char* source;
    const char* alarm;
    int beyond_above;  // the highest code within the limit
    int clears_at;     // the highest code that clears it
    // Must repeat the `for=` of the alarm's text in seconds. The square wave of 2 Hz stays high
    // for 250 ms in each period, so a delay of 0.3 s is never reached, while 0.2 s is reached once
    // a period, four times in the 2 s run.
    double delay_s;
    int raises;  // -1: more than three (chatter)
    // Not looked at when `raises` is -1. In the noise row with a band it is 0, because the wave
    // runs between about 226 and 233 and never comes down to 219, where the alarm would clear.
    int clears;
};

class AlarmOnARun : public testing::TestWithParam<AlarmCase> {};

// Each raise and clear at the time of the conversion that caused it, as many as the table says.
TEST_P(AlarmOnARun, RaisesAndClearsAtTheConversionsTimes) {
    const AlarmCase& c = GetParam();
    // One run writes both the event log and the recording. The expected times are worked out from
    // the recorded conversions, so the test holds whatever the exact sampling times are.
    const HostRun run =
        run_host(TOVA_EXE, std::string("--run-for 2s --events e.jsonl --record r.csv "
                                       "--input 0=") +
                               c.source + " --alarm '" + c.alarm + "'");
    ASSERT_EQ(run.exit_code, e2e::kExitStopped) << run.stderr_text();
    const json log = read_event_log(run.dir / "e.jsonl");
    ASSERT_TRUE(log.is_array()) << file_text(run.dir / "e.jsonl");
    const std::vector<std::string> changes = logged_changes(log);
    // The decisive comparison: same number, order, direction and time. The counts below guard the
    // model itself, since a mistake shared by model and program would pass here.
    EXPECT_EQ(changes, expected_changes(input0_rows(run.dir / "r.csv"), c.beyond_above, c.clears_at,
                                        c.delay_s));
    const auto raises = std::count_if(changes.begin(), changes.end(),
                                      [](const std::string& s) { return s[0] == '+'; });
    if (c.raises < 0) {
        EXPECT_GT(raises, 3) << "noise without a band chatters";
    } else {
        EXPECT_EQ(raises, c.raises);
        // Each entry is either a raise or a clear, so what is left after the raises are the
        // clears.
        EXPECT_EQ(static_cast<long>(changes.size()) - raises, c.clears);
    }
    // One stderr line per change.
    const std::string err = run.stderr_text();
    // Counts all lines, so any further message on the error output fails the test as well.
    EXPECT_EQ(static_cast<std::size_t>(std::count(err.begin(), err.end(), '\n')), changes.size())
        << err;
}

// 4.5 V lies between codes 229 and 230; 4.0 V is code 204 exactly; 4.3 V lies above 219.
INSTANTIATE_TEST_SUITE_P(
    Events, AlarmOnARun,
    testing::Values(
        // triangle:0.5 rises from code 128 to 255 at 0.5 s and falls to 0 at 1.5 s.
        AlarmCase{"ramp", "triangle:0.5", "ch1>4.5V", 229, 229, 0, 1, 1},
        AlarmCase{"ramp_with_band", "triangle:0.5", "ch1>4.5V,band=0.5V", 229, 204, 0, 1, 1},
        AlarmCase{"ramp_with_delay", "triangle:0.5", "ch1>4.5V,for=100ms", 229, 229, 0.1, 1, 1},
        // Three codes either side of the limit, seven times a second.
        AlarmCase{"noise", "sine:7:3:229.5", "ch1>4.5V", 229, 229, 0, -1, 0},
        AlarmCase{"noise_with_band", "sine:7:3:229.5", "ch1>4.5V,band=0.2V", 229, 219, 0, 1, 0},
        // 250 ms at code 235 in each 500 ms, 200 ms at a time.
        AlarmCase{"spike_shorter_than_delay", "square:2:20:215", "ch1>4.5V,for=300ms", 229, 229,
                  0.3, 0, 0},
        AlarmCase{"spike_longer_than_delay", "square:2:20:215", "ch1>4.5V,for=200ms", 229, 229, 0.2,
                  4, 4}),
    [](const testing::TestParamInfo<AlarmCase>& param) { return param.param.name; });

// An input's name and unit: 450 degC on 0..500 degC is 4.5 V at the board, so both alarms
// change at the same conversions.
TEST(Events, AnInputsNameAndUnitServeAsWellAsTheBoardsVolts) {
    const HostRun run = run_host(TOVA_EXE,
                                 "--run-for 2s --events e.jsonl "
                                 "--input '0=triangle:0.5:name=oven:scale=0..500degC' "
                                 "--alarm 'oven>450degC' --alarm 'ch1>4.5V'");
    ASSERT_EQ(run.exit_code, e2e::kExitStopped) << run.stderr_text();
    const json log = read_event_log(run.dir / "e.jsonl");
    ASSERT_TRUE(log.is_array());
    const std::vector<json> alarms = events_of(log, "alarm");
    // A raise and a clear for each of the two alarms. The loop below reads the entries in pairs
    // and needs an even count.
    ASSERT_EQ(alarms.size(), 4U);
    // Both alarms change at the same conversion and are logged in the order of the options, so the
    // even entries belong to oven and the odd ones to ch1.
    for (std::size_t n = 0; n < alarms.size(); n += 2) {
        EXPECT_EQ(alarms[n]["t"], alarms[n + 1]["t"]);
        EXPECT_EQ(alarms[n]["input"], "oven");
        EXPECT_EQ(alarms[n]["unit"], "degC");
        EXPECT_EQ(alarms[n + 1]["unit"], "V");
    }
    // The limit lies at code 229.5, and the first code above it is 230: 230 / 255 * 500 is 450.98
    // degC. The triangle rises from the middle to the top in 0.5 s and gets there after 0.8 of
    // that, at 0.4 s.
    EXPECT_NE(run.stderr_text().find("tova: alarm oven > 450.00 degC raised at 0.401 s (450.98 "
                                     "degC)\n"),
              std::string::npos)
        << run.stderr_text();
}

// The same options give the same log, but for the wall clock's UTC at the start and the end.
TEST(Events, TheSameRunGivesTheSameLog) {
    const std::string options =
        "--run-for 1s --events e.jsonl --input 0=sine:3 --input 1=noise --alarm 'ch1>4V' "
        "--alarm 'ch2<1V,band=0.5V,for=20ms'";
    const std::string script = "wait 300ms\nmark first\nwait 200ms\nmark second\n";
    std::vector<json> logs;
    for (int n = 0; n < 2; ++n) {
        const HostRun run = run_host(TOVA_EXE, options, script);
        ASSERT_EQ(run.exit_code, e2e::kExitStopped) << run.stderr_text();
        json log = read_event_log(run.dir / "e.jsonl");
        ASSERT_TRUE(log.is_array());
        for (json& line : log) {
            // First makes sure that the wall clock stands in the start and end lines and nowhere
            // else, then removes it. Erasing a key that is not there does nothing, so the other
            // lines stay as they were.
            EXPECT_EQ(line.contains("utc"), line["event"] == "start" || line["event"] == "end");
            line.erase("utc");
        }
        logs.push_back(log);
    }
    // Without a fair number of alarms the comparison below would prove little, as two almost empty
    // logs are equal too.
    EXPECT_GT(events_of(logs[0], "alarm").size(), 4U);
    EXPECT_EQ(logs[0], logs[1]);
}

TEST(Events, TheLogSaysWhenTheRunStartedAndEnded) {
    const HostRun run = run_host(TOVA_EXE, "--run-for 500ms --events e.jsonl --alarm 'ch1>4V'");
    ASSERT_EQ(run.exit_code, e2e::kExitStopped) << run.stderr_text();
    const json log = read_event_log(run.dir / "e.jsonl");
    ASSERT_TRUE(log.is_array());
    // With two lines at least, the first and the last are different entries.
    ASSERT_GE(log.size(), 2U);
    EXPECT_EQ(log.front()["event"], "start");
    EXPECT_EQ(log.front()["program"], "tova");
    // The list makes a JSON array with one string, the alarm as it was written in the option.
    EXPECT_EQ(log.front()["alarms"], json({"ch1>4V"}));
    // The value is the wall clock's, so only its length can be checked: 24 characters, down to the
    // millisecond.
    EXPECT_EQ(std::string(log.front()["utc"]).size(),
              std::string("2026-12-20T16:40:25.123Z").size());
    EXPECT_EQ(log.back()["event"], "end");
    EXPECT_EQ(log.back()["outcome"], "stopped by the run limit");
    EXPECT_NEAR(static_cast<double>(log.back()["t"]), 0.5, 0.01);
}

// Without a recording or an alarm nothing hears the conversions; a script's alarm line is heard
// from its time on.
TEST(Events, ScriptAlarmWithoutRecordingIsCheckedFromItsLine) {
    // Input 1 holds code 20, about 0.39 V, from the start, so the limit of 1 V is passed all
    // along. The time of the raise therefore tells when checking began: just after the script's
    // line at 300 ms, not at the start.
    const HostRun run = run_host(TOVA_EXE, "--run-for 600ms --events e.jsonl --input 1=const:20",
                                 "wait 300ms\nalarm ch2<1V\n");
    ASSERT_EQ(run.exit_code, e2e::kExitStopped) << run.stderr_text();
    const json log = read_event_log(run.dir / "e.jsonl");
    ASSERT_TRUE(log.is_array());
    const std::vector<json> alarms = events_of(log, "alarm");
    ASSERT_EQ(alarms.size(), 1U);
    EXPECT_EQ(alarms[0]["change"], "raised");
    EXPECT_GT(static_cast<double>(alarms[0]["t"]), 0.3);
    EXPECT_LT(static_cast<double>(alarms[0]["t"]), 0.31);
}

// A script's marks and alarms at their machine times; the recordings opened and closed.
TEST(Events, ScriptMarksAndAlarmsComeAtTheirTimes) {
    const HostRun run =
        run_host(TOVA_EXE, "--run-for 1s --events e.jsonl --record r.csv --input 1=const:20",
                 "wait 300ms\nmark valve opened\nalarm ch2<1V\nwait 200ms\n"
                 "mark  two  words \n");
    ASSERT_EQ(run.exit_code, e2e::kExitStopped) << run.stderr_text();
    const json log = read_event_log(run.dir / "e.jsonl");
    ASSERT_TRUE(log.is_array());
    const std::vector<json> marks = events_of(log, "mark");
    ASSERT_EQ(marks.size(), 2U);
    EXPECT_EQ(marks[0]["text"], "valve opened");
    EXPECT_EQ(marks[0]["from"], "script");
    EXPECT_NEAR(static_cast<double>(marks[0]["t"]), 0.3, 1e-6);
    // Spaces around the text are dropped, those between the words are kept.
    EXPECT_EQ(marks[1]["text"], "two  words");
    EXPECT_NEAR(static_cast<double>(marks[1]["t"]), 0.5, 1e-6);
    const std::vector<json> added = events_of(log, "alarm_added");
    ASSERT_EQ(added.size(), 1U);
    // No wait stands between the mark and the alarm line, so both carry the same machine time.
    EXPECT_EQ(added[0]["t"], marks[0]["t"]);
    // const:20 is below 1 V at once: raised at input 1's first conversion after the line.
    const std::vector<json> alarms = events_of(log, "alarm");
    ASSERT_EQ(alarms.size(), 1U);
    EXPECT_GT(static_cast<double>(alarms[0]["t"]), 0.3);
    EXPECT_LT(static_cast<double>(alarms[0]["t"]), 0.31);
    const std::vector<json> recordings = events_of(log, "recording");
    ASSERT_EQ(recordings.size(), 2U);
    EXPECT_EQ(recordings[0]["change"], "opened");
    EXPECT_EQ(recordings[1]["change"], "closed");
    // The size in the closing entry must be that of the finished file, so the entry has to be made
    // after the last bytes are counted.
    EXPECT_EQ(recordings[1]["bytes"], fs::file_size(run.dir / "r.csv"));
    // The marks and the alarm's change in the recording's marks file, at the same times.
    const nlohmann::json beside = e2e::python_read("dictrows", run.dir / "r.csv.marks.csv");
    // Two plain strings in braces make an array, not a key with its value, which is the form the
    // header's names come in.
    ASSERT_EQ(beside["fieldnames"], (json{"time_s", "text"})) << beside;
    std::vector<std::string> texts;
    for (const json& row : beside["rows"]) {
        texts.push_back(row["text"]);
    }
    // Two marks and the alarm's raise, in order of time. Adding the alarm has its own event in the
    // log but leaves no row here.
    ASSERT_EQ(texts.size(), 3U) << beside;
    EXPECT_EQ(texts[0], "valve opened");
    EXPECT_NE(texts[1].find("alarm ch2"), std::string::npos) << texts[1];
    EXPECT_EQ(texts[2], "two  words");
    // The rows come as text under their column names, hence the conversion to a number.
    EXPECT_NEAR(std::stod(beside["rows"][0]["time_s"].get<std::string>()), 0.3, 1e-6);
    EXPECT_NEAR(std::stod(beside["rows"][2]["time_s"].get<std::string>()), 0.5, 1e-6);
}

// A source that ends is told in the log too.
TEST(Events, ASourceThatEndsIsInTheLog) {
    // The last argument is put in front of the command, so the four bytes reach the host on its
    // standard input, which "-" names as the source of input 0.
    const HostRun run =
        run_host(TOVA_EXE, "--run-for 300ms --events e.jsonl --input 0=-", "", "printf abcd | ");
    ASSERT_EQ(run.exit_code, e2e::kExitStopped) << run.stderr_text();
    const json log = read_event_log(run.dir / "e.jsonl");
    ASSERT_TRUE(log.is_array());
    // The stream's end, and the watch's word on aliasing, each a fault of its source.
    std::vector<std::string> texts;
    for (const json& fault : events_of(log, "fault")) {
        EXPECT_EQ(fault["source"], "-");
        texts.push_back(fault["text"]);
    }
    // Each byte is a code, and the last of "abcd" is "d", 100 in ASCII. The message must come
    // once, however long the run goes on with the held code.
    EXPECT_EQ(std::count(texts.begin(), texts.end(),
                         "-: the writer closed it; the input holds its last code, 100"),
              1)
        << log.dump();
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                            [](const std::string& t) { return t.find("false, slower") != t.npos; }),
              1)
        << log.dump();
}

// A run killed with SIGKILL keeps every line written so far, each whole: the log of a run killed
// after some hundred lines is the first lines of the same run left to end.
TEST(Events, AKilledRunKeepsEveryLineWhole) {
    // Shared by both runs so that they log the same events. The wave crosses 4.5 V twice in each
    // of its 40 periods a second, and each crossing raises one alarm and clears the other: about
    // 160 lines for a second of machine time.
    const std::string options =
        "--events e.jsonl --input 0=sine:40:3:229.5 --alarm 'ch1>4.5V' --alarm 'ch1<4.5V'";
    const HostRun whole = run_host(TOVA_EXE, "--run-for 20s " + options);
    ASSERT_EQ(whole.exit_code, e2e::kExitStopped) << whole.stderr_text();
    json expected = read_event_log(whole.dir / "e.jsonl");
    ASSERT_TRUE(expected.is_array());

    const fs::path dir = e2e::fresh_scratch_dir("killed_events");
    fs::create_directories(dir / "prog");
    // `exec` puts the program in the shell's place, so that the kill reaches the program and not a
    // shell in front of it. The limit of 600 s is there so that the run does not end by itself
    // before it is killed.
    e2e::PausedRun run(dir, "exec '" TOVA_EXE
                            "' --headless --no-printer --program-dir prog --cwd . --run-for 600s " +
                                options + " 2>stderr.txt");
    const fs::path log_path = dir / "e.jsonl";
    // Waits for more than 300 lines, about two seconds of machine time, so that the kill falls
    // into steady writing. Before the log exists its text is empty and the count is 0.
    ASSERT_TRUE(run.wait_until([&] {
        const std::string text = file_text(log_path);
        return std::count(text.begin(), text.end(), '\n') > 300;
    }));
    run.kill();
    // Read only after the kill, when the file no longer grows. A last line without its newline
    // makes the result null.
    json kept = read_event_log(log_path);
    ASSERT_TRUE(kept.is_array()) << "a line cut short";
    // Keeps the index below within `expected`. It also rules out that the killed run went past the
    // 20 s at which the other one wrote its end line.
    ASSERT_LT(kept.size(), expected.size()) << "killed within the whole run's 20 s";
    for (std::size_t n = 0; n < kept.size(); ++n) {
        kept[n].erase("utc");
        expected[n].erase("utc");
        ASSERT_EQ(kept[n], expected[n]) << "line " << n + 1;
    }
}

// --exit-on-alarm: the run ends at the first raise with its own code.
TEST(Events, ExitOnAlarmEndsTheRunAtTheFirstRaise) {
    const HostRun run = run_host(TOVA_EXE,
                                 "--run-for 10s --events e.jsonl --input 0=triangle:0.5 "
                                 "--alarm 'ch1>4.5V' --exit-on-alarm");
    EXPECT_EQ(run.exit_code, kExitAlarm) << run.stderr_text();
    const json log = read_event_log(run.dir / "e.jsonl");
    ASSERT_TRUE(log.is_array());
    const std::vector<json> alarms = events_of(log, "alarm");
    // The triangle would come back below the limit at about 0.6 s and log a clear. A single entry
    // shows that the run was over by then.
    ASSERT_EQ(alarms.size(), 1U);
    EXPECT_EQ(alarms[0]["change"], "raised");
    // triangle:0.5 passes 4.5 V at 0.4 s; the run ends within a tick of that.
    EXPECT_NEAR(static_cast<double>(alarms[0]["t"]), 0.4, 0.01);
    // The end line carries the time at which the run stopped, so the two times together show how
    // soon the stop follows the raise.
    EXPECT_NEAR(static_cast<double>(log.back()["t"]), static_cast<double>(alarms[0]["t"]), 0.005);
    EXPECT_EQ(log.back()["outcome"], "stopped by an alarm");
}

// Writes a shell script and makes it executable. The temporary stream is closed at the end of its
// statement, so the script is complete before it can be started. The path goes into the command
// line as it is returned, without quotes.
std::string write_program(const fs::path& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body;
    ::chmod(path.c_str(), 0755);
    return path.string();
}

// --on-alarm: once per raise, the event in its environment. The run keeps to the wall clock
// here, so that each program (a few milliseconds) has ended long before the next raise 250 ms
// later; as fast as the host allows, a raise during its alarm's program starts none.
TEST(Events, OnAlarmRunsTheProgramOncePerRaise) {
    const fs::path dir = e2e::fresh_scratch_dir(
        "programs_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Writes one line of eleven words for each call: the first argument, then ten variables. The
    // order here fixes the indexes used below. The second argument names the file to append to, so
    // the lines of earlier calls stay.
    const std::string program =
        write_program(dir / "tell.sh",
                      "echo \"$1 $ALARM $ALARM_STATE $ALARM_INPUT $ALARM_NAME $ALARM_LIMIT "
                      "$ALARM_UNIT $ALARM_VALUE $ALARM_CODE $ALARM_TIME $ALARM_UTC\" >>\"$2\"\n");
    const fs::path seen = dir / "seen.txt";
    // The wave switches between codes 235 and 195 four times a second, which gives four raises in
    // the 1 s run. The ";" ends the program's words and is quoted to keep the shell from taking it
    // as its own.
    const HostRun run =
        run_host(TOVA_EXE,
                 "--realtime --run-for 1s --events e.jsonl --input 0=square:4:20:215 "
                 "--alarm 'ch1>4.5V' --on-alarm " +
                     program + " first " + seen.string() + " ';'");
    ASSERT_EQ(run.exit_code, e2e::kExitStopped) << run.stderr_text();
    const json log = read_event_log(run.dir / "e.jsonl");
    ASSERT_TRUE(log.is_array());
    std::vector<json> raises;
    // Clears are left out, because the program is started for raises alone and the calls are
    // matched with this list one to one.
    for (const json& alarm : events_of(log, "alarm")) {
        if (alarm["change"] == "raised") {
            raises.push_back(alarm);
        }
    }
    ASSERT_EQ(raises.size(), 4U);
    std::istringstream lines(file_text(seen));
    std::vector<std::vector<std::string>> calls;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        calls.emplace_back(std::istream_iterator<std::string>(words),
                           std::istream_iterator<std::string>());
    }
    ASSERT_EQ(calls.size(), raises.size()) << file_text(seen);
    // Each call is a process of its own, so the order of the lines need not be that of the raises.
    // Sorting by the alarm's time, word 9, lines them up with the log; `at` throws if a line is
    // too short to have one.
    std::sort(calls.begin(), calls.end(),
              [](const auto& a, const auto& b) { return std::stod(a.at(9)) < std::stod(b.at(9)); });
    for (std::size_t n = 0; n < calls.size(); ++n) {
        const std::vector<std::string>& call = calls[n];
        // An empty variable would leave a word out and shift the rest, which the count reveals
        // before the words are compared.
        ASSERT_EQ(call.size(), 11U);
        EXPECT_EQ(call[0], "first");
        EXPECT_EQ(call[1], "ch1>4.5V");
        EXPECT_EQ(call[2], "raised");
        // The input's number counts from 0, while the name in the next word counts from 1.
        EXPECT_EQ(call[3], "0");
        EXPECT_EQ(call[4], "ch1");
        EXPECT_EQ(call[5], "4.5");
        EXPECT_EQ(call[6], "V");
        EXPECT_EQ(std::stoi(call[8]), 235);
        // Code 235 is about 4.608 V. The program gets the value in the limit's unit with more
        // digits than the two decimals of the stderr line.
        EXPECT_NEAR(std::stod(call[7]), 235 * 5.0 / 255, 1e-6);
        EXPECT_NEAR(std::stod(call[9]), static_cast<double>(raises[n]["t"]), 1e-9);
        EXPECT_EQ(call[10].size(), std::string("2026-12-20T16:40:25.123Z").size());
    }
    std::vector<std::string> outcomes;
    for (const json& action : events_of(log, "action")) {
        outcomes.push_back(action["outcome"]);
    }
    // Each of the four raises started a program, and the next check shows that each one was also
    // seen to end.
    EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), "started"), 4) << log.dump();
    EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), "done"), 4) << log.dump();
}

TEST(Events, AHangingProgramIsKilledAndReported) {
    const fs::path dir = e2e::fresh_scratch_dir(
        "programs_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    const std::string program = write_program(dir / "hang.sh", "sleep 60\n");
    // The triangle passes the limit once in the run, so one program is started. It would sleep for
    // 60 s, far beyond the 300 ms it is given.
    const HostRun run = run_host(TOVA_EXE,
                                 "--run-for 1s --events e.jsonl --input 0=triangle:0.5 "
                                 "--alarm 'ch1>4.5V' --on-alarm-limit 300ms --on-alarm " +
                                     program + " ';'");
    ASSERT_EQ(run.exit_code, e2e::kExitStopped) << run.stderr_text();
    const json log = read_event_log(run.dir / "e.jsonl");
    ASSERT_TRUE(log.is_array());
    std::vector<std::string> outcomes;
    for (const json& action : events_of(log, "action")) {
        outcomes.push_back(action["outcome"]);
        if (action["outcome"] == "killed") {
            EXPECT_EQ(action["reason"], "still running after 0.3 s, killed");
        }
    }
    // Exactly one start and one kill, with no "done" after them. This also proves that the reason
    // inside the loop was really compared.
    EXPECT_EQ(outcomes, std::vector<std::string>({"started", "killed"}));
    EXPECT_NE(run.stderr_text().find(
                  "tova: --on-alarm: alarm ch1 > 4.50 V: still running after 0.3 s, killed\n"),
              std::string::npos)
        << run.stderr_text();
}

// The stderr lines as a reader sees them.
TEST(Events, EachChangeIsOneLineOnStderr) {
    // Runs without --events, so the lines on stderr are shown not to depend on a log.
    const HostRun run =
        run_host(TOVA_EXE, "--run-for 2s --input 0=triangle:0.5 --alarm 'ch1>4.5V'");
    ASSERT_EQ(run.exit_code, e2e::kExitStopped) << run.stderr_text();
    const std::string err = run.stderr_text();
    std::istringstream lines(err);
    std::string raised;
    std::string cleared;
    std::getline(lines, raised);
    std::getline(lines, cleared);
    EXPECT_TRUE(raised.starts_with("tova: alarm ch1 > 4.50 V raised at 0.4")) << err;
    // The raise shows the first code above the limit, 230 or 4.51 V, and the clear below shows
    // code 229, 4.49 V. Only the start and the end of each line are compared, because the last
    // digits of the time depend on when the conversion fell.
    EXPECT_TRUE(raised.ends_with(" s (4.51 V)")) << err;
    EXPECT_TRUE(cleared.starts_with("tova: alarm ch1 > 4.50 V cleared at 0.6")) << err;
    EXPECT_TRUE(cleared.ends_with(" s (4.49 V)")) << err;
}

// `options` goes to the shell as written, so words with ">", "<" or ";" carry their own quotes.
// `first_line` is the whole expected line without its newline.
struct BadAlarm {
    const char* options;
    const char* first_line;
};

class BadAlarmWords : public testing::TestWithParam<BadAlarm> {};

TEST_P(BadAlarmWords, AreRefusedInOneLine) {
    const HostRun run = run_host(TOVA_EXE, GetParam().options, "");
    EXPECT_EQ(run.exit_code, e2e::kExitUsage);
    const std::string err = run.stderr_text();
    // Compares the first line exactly, wording included, so a change to a message must be made in
    // the table too.
    EXPECT_EQ(err.substr(0, err.find('\n')), GetParam().first_line) << err;
    // For the rows that ask for this log, it shows that the options are refused before the file is
    // created.
    EXPECT_FALSE(fs::exists(run.dir / "e.jsonl"));
}

// Besides bad spelling, the table has limits that are well formed but useless. On a 0 to 5 V input
// "ch1>6V" can never raise; a band of 5 V under 4.5 V would clear at -0.50 V, which is never read;
// and "ch1<300code" would clear at 300, above the highest code, 255.
INSTANTIATE_TEST_SUITE_P(
    Events, BadAlarmWords,
    testing::Values(
        BadAlarm{"--alarm ch1",
                 "tova: --alarm: 'ch1': no limit: INPUT>LIMIT or INPUT<LIMIT (e.g. ch1>4.5V) "
                 "(see --help)"},
        BadAlarm{"--alarm '>4V'",
                 "tova: --alarm: '>4V': no input before '>' (ch1..ch8 or a name) (see --help)"},
        BadAlarm{"--alarm 'ch1>2V<3V'",
                 "tova: --alarm: 'ch1>2V<3V': one limit to an alarm: INPUT>LIMIT or INPUT<LIMIT "
                 "(e.g. ch1>4.5V) (see --help)"},
        BadAlarm{"--alarm 'ch9>4V'",
                 "tova: --alarm: 'ch9>4V': no input is called 'ch9' (ch1..ch8 or an input's "
                 "name) (see --help)"},
        BadAlarm{"--alarm 'ch1>4.5'",
                 "tova: --alarm: 'ch1>4.5': the limit 4.5 has no unit (V, mV, code or the "
                 "input's unit) (see --help)"},
        BadAlarm{"--alarm 'ch1>V'",
                 "tova: --alarm: 'ch1>V': 'V' is no number and unit (e.g. 4.5V) (see --help)"},
        BadAlarm{"--alarm 'ch1>4.5volts'",
                 "tova: --alarm: 'ch1>4.5volts': 'volts' is no unit of ch1 (V, mV, code) (see "
                 "--help)"},
        BadAlarm{"--input '0=const:1:name=oven:scale=0..500degC' --alarm 'oven>4.5volts'",
                 "tova: --alarm: 'oven>4.5volts': 'volts' is no unit of oven (V, mV, code or "
                 "degC) (see --help)"},
        BadAlarm{"--alarm 'ch1>6V'",
                 "tova: --alarm: 'ch1>6V': the limit is never crossed: ch1 reads 0.00 V..5.00 V "
                 "(see --help)"},
        BadAlarm{"--alarm 'ch1>4.5V,band=5V'",
                 "tova: --alarm: 'ch1>4.5V,band=5V': the alarm would never clear: ch1 reads "
                 "0.00 V..5.00 V, it clears at or below -0.50 V (see --help)"},
        BadAlarm{"--alarm 'ch1>4.5V,band=-1V'",
                 "tova: --alarm: 'ch1>4.5V,band=-1V': band=-1V: the dead band is 0 or more (see "
                 "--help)"},
        BadAlarm{"--alarm 'ch1>4.5V,band=100mV'",
                 "tova: --alarm: 'ch1>4.5V,band=100mV': the band is in mV, the limit in V (see "
                 "--help)"},
        BadAlarm{
            "--alarm 'ch1>4.5V,for=2'",
            "tova: --alarm: 'ch1>4.5V,for=2': for=2: duration '2' needs a unit: ps, ns, us, ms, "
            "s, min or h (see --help)"},
        BadAlarm{"--alarm 'ch1>4.5V,for=1s,for=2s'",
                 "tova: --alarm: 'ch1>4.5V,for=1s,for=2s': for= is given twice (see --help)"},
        BadAlarm{"--alarm 'ch1>4.5V,hold=1s'",
                 "tova: --alarm: 'ch1>4.5V,hold=1s': 'hold=1s' is no alarm setting "
                 "(band=AMOUNT or for=DURATION) (see --help)"},
        BadAlarm{"--alarm 'ch1>4.5V,'",
                 "tova: --alarm: 'ch1>4.5V,': an empty setting after ',' (see --help)"},
        BadAlarm{"--alarm 'ch1<300code'",
                 "tova: --alarm: 'ch1<300code': the alarm would never clear: ch1 reads "
                 "0 code..255 code, it clears at or above 300 code (see --help)"},
        BadAlarm{"--events e.jsonl --on-alarm no-such-program-here ';'",
                 "tova: --on-alarm: 'no-such-program-here' is not found on PATH (see --help)"},
        BadAlarm{"--events e.jsonl --on-alarm true",
                 "tova: --on-alarm: the program's words end with a ';' word (see --help)"},
        BadAlarm{"--events e.jsonl --exit-on-alarm",
                 "tova: --exit-on-alarm: no --alarm to wait for (see --help)"},
        BadAlarm{"--events e.jsonl --on-alarm ';'",
                 "tova: --on-alarm: no program to run (see --help)"},
        BadAlarm{"--events e.jsonl --on-alarm true ';' --on-alarm-limit 0s",
                 "tova: --on-alarm-limit: the duration must be longer than 0 (see --help)"},
        BadAlarm{"--events . ", "tova: --events: '.' is a directory (see --help)"}),
    [](const testing::TestParamInfo<BadAlarm>& param) {
        // Test names may hold only letters, digits and underscores, so the options cannot serve as
        // names. The number is the row's place in the table, and a row put in between renames
        // those after it.
        return "case" + std::to_string(param.index);
    });

struct BadScriptLine {
    const char* script;
    const char* first_line;
};

// The script's alarm and mark lines: refused before the run, in one line, exit status 2.
TEST(Events, BadScriptLinesAreRefusedBeforeTheRun) {
    const BadScriptLine cases[] = {
        {"alarm\n",
         "script:1: 'alarm' needs an alarm word (e.g. alarm ch1>4.5V,band=0.1V,for=200ms)"},
        {"wait 1s\nalarm ch1>4.5\n",
         "script:2: 'ch1>4.5': the limit 4.5 has no unit (V, mV, code or the input's unit)"},
        {"alarm ch9>1V\n",
         "script:1: 'ch9>1V': no input is called 'ch9' (ch1..ch8 or an input's name)"},
        {"mark valve opened\nmark\n", "script:2: 'mark' needs a text (e.g. mark valve opened)"},
    };
    for (const BadScriptLine& c : cases) {
        const HostRun run = run_host(TOVA_EXE, "--events e.jsonl", c.script);
        EXPECT_EQ(run.exit_code, e2e::kExitUsage) << c.script;
        const std::string err = run.stderr_text();
        // Compares the whole error output, not just its first line, so a second message would fail
        // the test.
        EXPECT_EQ(err, "tova: " + std::string(c.first_line) + " (see --help)\n") << c.script;
        EXPECT_FALSE(fs::exists(run.dir / "e.jsonl")) << c.script;
    }
}

}  // namespace
