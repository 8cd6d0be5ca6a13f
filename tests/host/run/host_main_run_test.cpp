// host_main end to end with small fake programs that call the platform like the real ones.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/common/exit_codes.h"
#include "host/common/messages.h"
#include "host/outputs/png.h"
#include "host/run/program.h"
#include "machine/machine.h"
#include "platform/platform.h"

namespace {

// The image takes plain functions, which carry no state, so the fake programs report through
// globals. SetUp sets both counters to zero for each test.
int g_loads = 0;
int g_entries = 0;

void count_load() {
    ++g_loads;
}

// Busy for 1 ms of machine time, then ends with exit code 3.
void exit_3_after_1ms() {
    ++g_entries;
    // Ends because machine time moves on while the program polls; no host clock is involved.
    while (machine::current_machine().now() < machine::after_power_on(machine::milliseconds(1))) {
        platform::cpu_pause();
    }
    platform::dos_exit(3);
}

void return_at_once() {
    ++g_entries;
}

// "テスト 1" and a line end in code page 932 on standard output, then exit code 0.
void write_stdout() {
    ++g_entries;
    // The space after \x67 also ends that escape, so the digit 1 is not taken into it.
    static const char kText[] = "\x83\x65\x83\x58\x83\x67 1\r\n";
    // The size leaves out the zero that ends the literal.
    platform::dos_write(platform::kStdout, kText, sizeof kText - 1);
    platform::dos_exit(0);
}

// Waits for two keys and ends with the second as its exit code.
void exit_with_second_key() {
    ++g_entries;
    int keys = 0;
    for (;;) {
        // 0xFF asks DOS for a key without waiting, so most rounds may find none and the loop asks
        // again.
        const platform::DirectConsoleResult key = platform::dos_direct_console_io(0xFF);
        // The count goes up only when a key was there, as the right side of && is not evaluated
        // otherwise.
        if (key.available && ++keys == 2) {
            platform::dos_exit(key.value);
        }
    }
}

// Runs on after the host process got a SIGINT at 1 ms, as from ctrl-C in its terminal.
void interrupted_at_1ms() {
    ++g_entries;
    bool raised = false;
    for (;;) {
        if (!raised &&
            machine::current_machine().now() >= machine::after_power_on(machine::milliseconds(1))) {
            // Without a handler installed by the host, this signal would end the whole test
            // process. The flag keeps it to one signal.
            std::raise(SIGINT);
            raised = true;
        }
        platform::cpu_pause();
    }
}

// Set by the test before the run, since the program function takes no arguments.
std::string g_doomed_dir;

// Removes a directory named for an output, then ends with exit code 3.
void remove_dir_and_exit_3() {
    ++g_entries;
    std::filesystem::remove_all(g_doomed_dir);
    platform::dos_exit(3);
}

// Sends three bytes to the printer, then ends with exit code 0.
void print_and_exit() {
    ++g_entries;
    for (const std::uint8_t byte : {std::uint8_t{0x1B}, std::uint8_t{0x41}, std::uint8_t{0x0D}}) {
        // The result is not looked at, so a printout that fails does not change this program's own
        // exit code of 0.
        platform::printer_bios_send(byte);
    }
    platform::dos_exit(0);
}

// Has no way out of its own: the tests that run it need a limit, a script or a signal to stop it,
// or expect that it is never entered.
void run_forever() {
    ++g_entries;
    for (;;) {
        platform::cpu_pause();
    }
}

// Calls host_main in this process with a fake program and a command line, then judges the run by
// its exit code, the files in the test's own directory and the two counters.
class HostMainTest : public testing::Test {
  protected:
    void SetUp() override {
        g_loads = 0;
        g_entries = 0;
        dir_ = std::filesystem::temp_directory_path() /
               ("h3_host_main_" + std::to_string(::getpid()) + "_" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        std::filesystem::remove_all(dir_);
        host::set_message_name("");  // the lines of later tests in this program go out bare
    }

    std::string path(const char* name) const { return (dir_ / name).string(); }

    // The stream closes within the statement, so the file is complete when its path is handed to a
    // run.
    std::string write(const char* name, const std::string& content) const {
        std::ofstream(path(name)) << content;
        return path(name);
    }

    static int run(void (*entry)(), std::vector<std::string> args) {
        // Stands in the program name's place, which is where "fake: " at the front of the messages
        // comes from. It goes in before the pointers are taken, as inserting moves the strings.
        args.insert(args.begin(), "fake");
        std::vector<char*> argv;
        // The pointers lead into args, which is the function's own copy and stays unchanged until
        // host_main returns.
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        // Ends argv as C requires. The count passed on is that of args, so it leaves this entry
        // out.
        argv.push_back(nullptr);
        const host::ProgramImage image{"FAKE.EXE", count_load, entry};
        return host::host_main(static_cast<int>(args.size()), argv.data(), image);
    }

    // A dump that is missing or cut short makes the parser throw, which fails the test.
    nlohmann::json read_json(const char* name) const {
        std::ifstream in(path(name));
        return nlohmann::json::parse(in);
    }

    std::filesystem::path dir_;
};

TEST_F(HostMainTest, PassesOnTheProgramsOwnExitCode) {
    EXPECT_EQ(
        run(exit_3_after_1ms, {"--headless", "--run-for", "1s", "--state-dump", path("s.json")}),
        3);
    EXPECT_EQ(g_loads, 1);
    EXPECT_EQ(g_entries, 1);
    const nlohmann::json state = read_json("s.json");
    EXPECT_EQ(state["exit"]["status"], "exited");
    EXPECT_EQ(state["exit"]["code"], 3);
    // time_ps counts picoseconds, as the machine's durations do, so the two compare directly: 1 ms
    // is 1,000,000,000. The program polls, so it may end a little later.
    EXPECT_GE(state["time_ps"].get<std::int64_t>(), machine::milliseconds(1).count());
}

TEST_F(HostMainTest, ActionsLeftWhenTheProgramEndsAreNamed) {
    const std::string script = write("late.script", "wait 5ms\nscreenshot late.png\nkey a\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(run(exit_3_after_1ms, {"--headless", "--script", script}), 3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "fake: script:2: the program ended before this line's time; 2 action(s) not run\n");
}

TEST_F(HostMainTest, AnEntryThatReturnsEndsWithCode0) {
    // The program makes no exit call of its own, so the 0 comes from the host.
    EXPECT_EQ(run(return_at_once, {"--headless"}), 0);
    EXPECT_EQ(g_entries, 1);
}

TEST_F(HostMainTest, RunForStopsARunningProgramAndTheDumpsAreWritten) {
    const int code =
        run(run_forever, {"--headless", "--run-for", "10ms", "--screenshot", path("a.png"),
                          "--text-dump", path("t.txt"), "--state-dump", path("s.json")});
    EXPECT_EQ(code, host::kExitStopped);
    const nlohmann::json state = read_json("s.json");
    EXPECT_EQ(state["exit"]["status"], "stopped");
    EXPECT_EQ(state["exit"]["reason"], "run_limit");
    EXPECT_EQ(state["exit"]["code"], 124);
    // Exactly the limit, not merely near it: the stop falls on machine time.
    EXPECT_EQ(state["time_ps"].get<std::int64_t>(), machine::milliseconds(10).count());
    std::string error;
    EXPECT_TRUE(host::read_png(path("a.png"), &error).has_value()) << error;
    EXPECT_TRUE(std::filesystem::exists(path("t.txt")));
}

TEST_F(HostMainTest, ScriptActionsRunAtTheirMachineTime) {
    // Waits add up, so the state is taken at 1 ms and the quit comes at 2 ms. Both times are
    // checked to the exact picosecond.
    const std::string script = write("run.script",
                                     "wait 1ms\n"
                                     "state " +
                                         path("at1ms.json") +
                                         "\n"
                                         "wait 1ms\n"
                                         "quit\n");
    const int code =
        run(run_forever, {"--headless", "--script", script, "--state-dump", path("end.json")});
    EXPECT_EQ(code, host::kExitStopped);
    const nlohmann::json at1ms = read_json("at1ms.json");
    EXPECT_EQ(at1ms["time_ps"].get<std::int64_t>(), machine::milliseconds(1).count());
    EXPECT_EQ(at1ms["exit"]["status"], "running");
    const nlohmann::json end = read_json("end.json");
    EXPECT_EQ(end["exit"]["reason"], "host_request");
    EXPECT_EQ(end["time_ps"].get<std::int64_t>(), machine::milliseconds(2).count());
}

TEST_F(HostMainTest, ScriptedKeysReachTheProgramAtTheirTime) {
    struct Case {
        const char* script;
        int code;
    };
    // The code expected is that of the second key. "xyz" therefore ends with 'y' and leaves the
    // 'z' unread, and in the last case the second key comes 1 ms after the first.
    const Case cases[] = {
        {"wait 2ms\nkey a\nkey 0x42\n", 0x42},
        {"wait 2ms\ntype xyz\n", 'y'},
        {"wait 2ms\nkey CR\nkey ESC\n", 0x1B},
        {"wait 2ms\nkey a\nwait 1ms\nkey SPACE\n", ' '},
    };
    for (const Case& c : cases) {
        const std::string script = write("keys.script", c.script);
        EXPECT_EQ(run(exit_with_second_key, {"--headless", "--run-for", "1s", "--script", script,
                                             "--state-dump", path("s.json")}),
                  c.code)
            << c.script;
        // The keys come at 2 ms (or 3 ms); the program ends within the next polls.
        const std::int64_t end = read_json("s.json")["time_ps"].get<std::int64_t>();
        // The lower bound shows that no key came early, the upper one that the program saw the
        // second key soon after it was due.
        EXPECT_GE(end, machine::milliseconds(2).count()) << c.script;
        EXPECT_LT(end, machine::milliseconds(4).count()) << c.script;
    }
}

TEST_F(HostMainTest, BoardLinesGoToTheBoardAndAreCheckedFirst) {
    const std::string good = write("good.script", "wait 1ms\nboard silent on\nwait 1ms\nquit\n");
    EXPECT_EQ(run(run_forever, {"--headless", "--script", good, "--state-dump", path("s.json")}),
              host::kExitStopped);
    EXPECT_EQ(read_json("s.json")["board"]["faults"]["silent"], true);

    const std::string bad = write("bad.script", "wait 1ms\nboard fly away\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(run(run_forever, {"--headless", "--script", bad}), host::kExitUsage);
    // rfind from position 0 can match only at the start, so this asks whether the message begins
    // that way.
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("fake: script:2: ", 0), 0u);

    testing::internal::CaptureStderr();
    // The same script that ran above is refused once there is no board for its second line to act
    // on.
    EXPECT_EQ(run(run_forever, {"--headless", "--board", "none", "--script", good}),
              host::kExitUsage);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("script:2: no board"), std::string::npos);
    // Of the three runs, only the first entered the program.
    EXPECT_EQ(g_entries, 1);
}

TEST_F(HostMainTest, TheProgramsOutputIsOnTheTextScreen) {
    // The program's output is echoed as well; capturing it keeps it out of the test's own output.
    testing::internal::CaptureStdout();
    EXPECT_EQ(run(write_stdout, {"--headless", "--text-dump", path("t.txt")}), 0);
    testing::internal::GetCapturedStdout();
    std::ifstream in(path("t.txt"));
    std::string first_row;
    std::getline(in, first_row);
    // The same words as in code page 932, now as UTF-8, and with no blanks after them for the rest
    // of the row.
    EXPECT_EQ(first_row, "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88 1");
}

TEST_F(HostMainTest, AHostSignalStopsTheRunAndTheDumpsAreWritten) {
    // A signal ends the run with the same code and reason as a script's quit, and the state dump
    // is still written.
    EXPECT_EQ(run(interrupted_at_1ms, {"--headless", "--state-dump", path("s.json")}),
              host::kExitStopped);
    const nlohmann::json state = read_json("s.json");
    EXPECT_EQ(state["exit"]["reason"], "host_request");
    // Seen at the next look, 10 ms of machine time after the start.
    EXPECT_EQ(state["time_ps"].get<std::int64_t>(), machine::milliseconds(10).count());
}

TEST_F(HostMainTest, IdenticalInputsGiveIdenticalRuns) {
    const std::string script = write("run.script", "wait 3ms\nquit\n");
    run(run_forever, {"--headless", "--script", script, "--state-dump", path("one.json")});
    run(run_forever, {"--headless", "--script", script, "--state-dump", path("two.json")});
    // Compares the whole dump, so a value taken from the host, such as its clock, would break this
    // as soon as it got into the state.
    EXPECT_EQ(read_json("one.json"), read_json("two.json"));
}

TEST_F(HostMainTest, ABadScriptLineStopsBeforeTheMachineStarts) {
    const std::string script = write("bad.script", "wait 1ms\nkey\n");
    testing::internal::CaptureStderr();
    const int code = run(run_forever, {"--headless", "--script", script});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, host::kExitUsage);
    EXPECT_EQ(err.rfind("fake: script:2: ", 0), 0u) << err;
    EXPECT_EQ(g_entries, 0);
}

TEST_F(HostMainTest, ABadOptionStopsWithCode2) {
    testing::internal::CaptureStderr();
    // "soon" is no duration. The message has to name the option, so that the user can tell which
    // value was wrong.
    const int code = run(run_forever, {"--headless", "--run-for", "soon"});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, host::kExitUsage);
    EXPECT_NE(err.find("--run-for"), std::string::npos);
    EXPECT_EQ(g_entries, 0);
}

TEST_F(HostMainTest, ADumpThatCannotBeWrittenIsAFailureOfTheHost) {
    // A directory that is missing from the start: refused before the run.
    testing::internal::CaptureStderr();
    int code = run(exit_3_after_1ms, {"--headless", "--state-dump", path("missing/dir/s.json")});
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, host::kExitUsage);
    EXPECT_NE(err.find("--state-dump"), std::string::npos);
    EXPECT_EQ(g_entries, 0);

    // One that goes away while the program runs: the run ends as a failure of the host.
    std::filesystem::create_directories(path("going"));
    g_doomed_dir = path("going");
    testing::internal::CaptureStderr();
    code = run(remove_dir_and_exit_3, {"--headless", "--state-dump", path("going/s.json")});
    err = testing::internal::GetCapturedStderr();
    // The host's failure takes the place of the program's own code, 3.
    EXPECT_EQ(code, host::kExitHostFailure);
    EXPECT_NE(err.find("--state-dump"), std::string::npos);
    EXPECT_EQ(g_entries, 1);
}

TEST_F(HostMainTest, APrintoutThatCouldNotBeWrittenIsAFailureOfTheHost) {
    // The numbered printout file cannot be made in /proc, not even by root.
    testing::internal::CaptureStderr();
    // No printer file is named, so the printout takes a numbered name in the directory given by
    // --cwd.
    int code = run(print_and_exit, {"--headless", "--cwd", "/proc"});
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, host::kExitHostFailure);
    EXPECT_NE(err.find("printer: 3 byte(s) printed, but the printout could not be written"),
              std::string::npos)
        << err;

    // Written: the program's own exit code.
    testing::internal::CaptureStderr();
    code = run(print_and_exit, {"--headless", "--printer", path("p.raw")});
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 0) << err;
    EXPECT_EQ(std::filesystem::file_size(path("p.raw")), 3u);
}

TEST_F(HostMainTest, StandardOutputIsEchoedAsUtf8) {
    testing::internal::CaptureStdout();
    const int code = run(write_stdout, {"--headless"});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 0);
    // Only the encoding changes on the way out: the CR LF is passed on as the program wrote it.
    EXPECT_EQ(out, "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88 1\r\n");
}

TEST_F(HostMainTest, RendersAPrintoutWithoutRunningTheProgram) {
    // Split in two because A is a hexadecimal digit: written as one literal, it would become part
    // of the escape before it.
    const std::string raw = write("print.raw",
                                  "\x1B"
                                  "A\r\n");
    EXPECT_EQ(run(run_forever, {"--render-printout", raw, "--printout-png", path("paper.png")}), 0);
    // The program given here would never end by itself; the count shows that it was not entered at
    // all.
    EXPECT_EQ(g_entries, 0);
    EXPECT_GT(std::filesystem::file_size(path("paper.png")), 0u);

    testing::internal::CaptureStderr();
    // Rendering needs a place to put the picture, and the message names the option that is
    // lacking.
    EXPECT_EQ(run(run_forever, {"--render-printout", raw}), host::kExitUsage);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("--printout-png"), std::string::npos);

    // A capture that is not there is a bad value: refused before anything is written.
    testing::internal::CaptureStderr();
    EXPECT_EQ(run(run_forever, {"--render-printout", path("missing.raw"), "--printout-png",
                                path("missing.png")}),
              host::kExitUsage);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("missing.raw"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(path("missing.png")));
}

// written tells whether the host got its outputs written, and code is the exit code expected for
// the two together.
struct OutcomeCase {
    host::RunOutcome outcome;
    bool written;
    int code;
};

TEST(ExitCode, MapsEachOutcome) {
    using Kind = host::RunOutcome::Kind;
    // With everything written, a program's own code passes through unchanged, from 0 to 255, and
    // both kinds of stop share one code. A failed output outranks the outcome: even an exit with 0
    // becomes a failure of the host.
    const OutcomeCase cases[] = {
        {{Kind::exited, 0}, true, 0},
        {{Kind::exited, 1}, true, 1},
        {{Kind::exited, 255}, true, 255},
        {{Kind::run_limit, 0}, true, host::kExitStopped},
        {{Kind::host_request, 0}, true, host::kExitStopped},
        {{Kind::exited, 0}, false, host::kExitHostFailure},
        {{Kind::run_limit, 0}, false, host::kExitHostFailure},
    };
    for (const OutcomeCase& c : cases) {
        EXPECT_EQ(host::exit_code_for(c.outcome, c.written), c.code);
    }
}

}  // namespace
