// The alarm's program is another process: these tests start real ones and wait for them, with
// time limits far from the programs' own times.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "e2e/e2e_scratch.h"
#include "host/events/alarm_actions.h"

namespace {

using host::ActionOutcome;

std::filesystem::path scratch(const std::string& name) {
    return e2e::fresh_scratch_dir("actions_" + name);
}

// The temporary stream is closed before the file is made executable and run; Linux can refuse to
// execute a file that is still open for writing.
std::string write_script(const std::filesystem::path& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body;
    ::chmod(path.c_str(), 0755);
    return path.string();
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// finish() comes first because it waits for the programs still running; outcomes taken earlier
// could lack theirs.
std::vector<ActionOutcome> run_to_end(host::AlarmActions& actions) {
    actions.finish();
    return actions.take_outcomes();
}

// The program's words are passed on unsplit, so "first word" arrives as the single argument $1.
// The variables given to start() join its environment, and HOME shows that they replace inherited
// ones.
TEST(AlarmActions, RunsTheProgramWithTheEventInItsEnvironment) {
    const auto dir = scratch("environment");
    const std::string out = (dir / "seen").string();
    const std::string program = write_script(
        dir / "tell",
        "printf '%s|%s|%s|%s\\n' \"$1\" \"$ALARM_NAME\" \"$ALARM_VALUE\" \"$HOME\" >>" + out +
            "\nread line && echo stdin-had-data >>" + out + "\nexit 0\n");
    host::AlarmActions actions({{program, "first word"}, std::chrono::seconds(20)});
    actions.start(3, {"ALARM_NAME=ch4", "ALARM_VALUE=4.63", "HOME=/replaced"});
    const std::vector<ActionOutcome> outcomes = run_to_end(actions);
    ASSERT_EQ(outcomes.size(), 1U);
    // The number given to start() comes back with the outcome, which tells whose program ended.
    EXPECT_EQ(outcomes[0].alarm, 3U);
    EXPECT_EQ(outcomes[0].kind, ActionOutcome::Kind::done) << outcomes[0].reason;
    // Its standard input is /dev/null, so `read` finds nothing.
    EXPECT_EQ(read_file(out), "first word|ch4|4.63|/replaced\n");
}

// The limit is per alarm: alarm 1 may start while alarm 0's program sleeps. A refused start is
// dropped, not queued, so three calls leave two outcomes.
TEST(AlarmActions, OneProgramAtATimePerAlarm) {
    const auto dir = scratch("one-at-a-time");
    const std::string program = write_script(dir / "slow", "sleep 0.5\n");
    host::AlarmActions actions({{program}, std::chrono::seconds(20)});
    EXPECT_TRUE(actions.start(0, {}));
    EXPECT_FALSE(actions.start(0, {}));  // while the first still runs
    EXPECT_TRUE(actions.start(1, {}));
    std::vector<ActionOutcome> outcomes = run_to_end(actions);
    ASSERT_EQ(outcomes.size(), 2U);
    EXPECT_EQ(outcomes[0].kind, ActionOutcome::Kind::done);
    EXPECT_EQ(outcomes[1].kind, ActionOutcome::Kind::done);
}

struct Failing {
    const char* name;
    const char* body;
    ActionOutcome::Kind kind;
    const char* reason;
};

// A program that ends by itself with a nonzero status or by a signal has failed; one stopped at
// the time limit is killed, a kind of its own.
TEST(AlarmActions, SaysHowAProgramFailedAndKillsOneThatHangs) {
    const Failing cases[] = {
        {"exits 3", "exit 3\n", ActionOutcome::Kind::failed, "exit status 3"},
        {"killed by a signal", "kill -TERM $$\n", ActionOutcome::Kind::failed,
         "ended by signal Terminated"},
        // The limit's kill reaches the program's own children too (its process group).
        {"hangs", "sleep 60 & sleep 60\n", ActionOutcome::Kind::killed,
         "still running after 0.3 s, killed"},
    };
    for (const Failing& c : cases) {
        const auto dir = scratch("failing");
        const std::string program = write_script(dir / "p", c.body);
        // With 300 ms against a sleep of 60 s, the last case can end early only through the kill.
        host::AlarmActions actions({{program}, std::chrono::milliseconds(300)});
        actions.start(0, {});
        const std::vector<ActionOutcome> outcomes = run_to_end(actions);
        ASSERT_EQ(outcomes.size(), 1U) << c.name;
        EXPECT_EQ(outcomes[0].kind, c.kind) << c.name;
        EXPECT_EQ(outcomes[0].reason, c.reason) << c.name;
    }
}

// The check finds these faults without starting a program. A bare name is looked up on PATH, while
// a path is tested itself and must be a regular file that may be executed, so a directory is
// refused.
TEST(AlarmActions, AProgramThatCannotStartIsFound) {
    const auto dir = scratch("missing");
    // A stream creates its file without execute permission, which is the fault wanted here.
    std::ofstream(dir / "plain") << "not executable\n";
    struct Case {
        std::string program;
        std::string reason;
    };
    const Case cases[] = {
        {"no-such-program-here", "'no-such-program-here' is not found on PATH"},
        {(dir / "plain").string(), "'" + (dir / "plain").string() + "' is no executable file"},
        {dir.string(), "'" + dir.string() + "' is no executable file"},
        {"", "no program to run"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(host::check_alarm_action({{c.program}}, &error)) << c.program;
        EXPECT_EQ(error, c.reason);
    }
    std::string error;
    // A bare name that is on PATH passes.
    EXPECT_TRUE(host::check_alarm_action({{"true"}}, &error)) << error;
}

}  // namespace
