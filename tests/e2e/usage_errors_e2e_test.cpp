// Bad command lines through the real binaries: exit code 2 and one line on stderr in the host's
// one voice, the program's name first, the option or the script line named, "(see --help)" last.
#include <gtest/gtest.h>

#include <string>

#include "e2e/host_run.h"

namespace {

using e2e::HostRun;
using e2e::run_host;

// One bad command line: the binary to run, its options as shell text, and the whole first line
// expected on stderr, without its newline.
struct UsageCase {
    const char* exe;
    const char* options;
    const char* first_line;
};

// Without a newline, find gives npos and substr returns the whole text, so empty stderr yields an
// empty string.
std::string first_line_of(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

// Each case is checked with EXPECT, so one wrong message does not hide the later ones, and the
// failure text carries the options to tell the cases apart.
TEST(UsageErrors, SayWhatIsWrongInOneLineAndExitWith2) {
    // Shell commands that write the scripts some cases name. The closing && lets a further command
    // follow. In missing.txt the first line is a valid wait, so its error must be reported as
    // script:2, while bad.txt and board.txt fail at script:1.
    const std::string files =
        "printf 'fly away\\n' > bad.txt && printf 'board silent on\\n' > board.txt && "
        "printf 'wait 1s\\nboard input 0=file:missing.wav\\n' > missing.txt && ";
    // The expected text quotes the argument as typed: './x.csv' is refused as the same file as
    // 'x.csv' but keeps its own spelling. Scales 0 and 17 sit just outside 1..16, and FFFA just
    // above FFF9.
    const UsageCase cases[] = {
        {TOVA_EXE, "--record x.csv --record x.csv",
         "tova: --record: 'x.csv' is named twice (see --help)"},
        {TOVA_EXE, "--record x.csv --record ./x.csv",
         "tova: --record: './x.csv' is named twice (see --help)"},
        {TOVA_EXE, "--record x.txt",
         "tova: --record: 'x.txt' has no recording format (the name ends in .csv, .wav or .sr) "
         "(see --help)"},
        {TOVA_EXE, "--script /nonexist", "tova: --script: cannot read '/nonexist' (see --help)"},
        {TOVA_EXE, "--script .", "tova: --script: '.' is a directory (see --help)"},
        {TOVA_EXE, "--script bad.txt",
         "tova: script:1: unknown action 'fly' (wait, key, type, screenshot, text, state, board, "
         "dos, quit) (see --help)"},
        {TOVA_EXE, "--board none --script board.txt",
         "tova: script:1: no board is fitted (--board none) (see --help)"},
        {TOVA_EXE, "--script missing.txt",
         "tova: script:2: board input 0: recording \"missing.wav\" is not a readable file (see "
         "--help)"},
        {TOVA_EXE, "--board-address FFFA",
         "tova: --board-address: 'FFFA' is not a hexadecimal base address 0..FFF9 (see --help)"},
        {TOVA_EXE, "--scale 0", "tova: --scale: '0' is not a scale 1..16 (see --help)"},
        {TOVA_EXE, "--scale 17", "tova: --scale: '17' is not a scale 1..16 (see --help)"},
        {TOVA_EXE, "--scale x", "tova: --scale: 'x' is not a scale 1..16 (see --help)"},
        {TOVA_EXE, "--bogus", "tova: --bogus: no such option (see --help)"},
        {TOVA_EXE, "--run-for 1s --bogus=3", "tova: --bogus: no such option (see --help)"},
        {TOVA_EXE, "--run-for 2",
         "tova: --run-for: duration '2' needs a unit: ps, ns, us, ms or s (see --help)"},
        {TOVA_EXE, "--timer-clock 8",
         "tova: --timer-clock: '8' is neither 2.4576 nor 1.9968 (see --help)"},
        {BOARDTEST_EXE, "--input 9=sine:1",
         "boardtest: --input: '9=sine:1' must be N=SOURCE with N an input 0..7 (see --help)"},
        {BOARDTEST_EXE, "--render-printout nothing.raw --printout-png p.png",
         "boardtest: --render-printout: 'nothing.raw' is not a readable file (see --help)"},
    };
    for (const UsageCase& c : cases) {
        const HostRun run = run_host(c.exe, c.options, "", files);
        const std::string err = run.stderr_text();
        EXPECT_EQ(run.exit_code, e2e::kExitUsage) << c.options << ": " << err;
        EXPECT_EQ(first_line_of(err), c.first_line) << c.options;
        // The first newline must also be the last character: "ab\n" has size 3 and its newline at
        // 2. A second line would put the first newline earlier. Empty stderr would pass here, as
        // both sides become npos, but the comparison above rejects it.
        EXPECT_EQ(err.find('\n'), err.size() - 1) << c.options << ": one line: " << err;
    }
}

}  // namespace
