// Every output of the host under one rule, through the whole program: an existing name is
// replaced only with --force and never through a link, a derived name never replaces anything,
// two outputs on one file are refused, a FIFO nobody reads holds nothing up, and a write that
// fails leaves no file behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e/host_run.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

inline constexpr int kExitHostFailure = 125;

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A headless TOVA run in a fresh directory as run_host makes it, with the printer left on (its
// numbered captures go to the run's directory); `prepare` runs first, in the same shell.
HostRun run_tova(const std::string& options, const std::string& script = "",
                 const std::string& prepare = "") {
    HostRun run;
    run.dir = scratch();
    fs::create_directories(run.dir / "prog");
    std::ofstream(run.dir / "script.txt") << script;
    const std::string command = "cd " + quoted(run.dir) + " && " + prepare +
                                "'" TOVA_EXE
                                "' --headless --program-dir prog --cwd . --script script.txt " +
                                options + " >stdout.txt 2>stderr.txt";
    const int status = std::system(command.c_str());
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// What is in the run's directory besides the files every run has.
std::vector<std::string> left_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name != "prog" && name != "stdout.txt" && name != "stderr.txt" &&
            name != "script.txt" && name != "outside" && name.rfind("tova-print-", 0) != 0) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

struct OutputCase {
    const char* options;  // the output named on the command line
    const char* script;   // or in the script
    const char* file;
    const char* who;  // how the refusal names it
};

const OutputCase kOutputs[] = {
    {"--screenshot out.png", "", "out.png", "--screenshot: "},
    {"--text-dump out.txt", "", "out.txt", "--text-dump: "},
    {"--state-dump out.json", "", "out.json", "--state-dump: "},
    {"--printer out.raw", "", "out.raw", "--printer: "},
    {"", "wait 100ms\nscreenshot out.png\n", "out.png", "script:2: "},
    {"", "wait 100ms\ntext out.txt\n", "out.txt", "script:2: "},
    {"", "wait 100ms\nstate out.json\n", "out.json", "script:2: "},
};

// An old file, a read-only one and a link to a file outside, each without and with --force.
TEST(OutputsRule, AnExistingNameIsReplacedOnlyWithForceAndNeverThroughALink) {
    for (const OutputCase& c : kOutputs) {
        for (const char* existing : {"file", "read-only", "link"}) {
            for (const bool force : {false, true}) {
                const std::string what =
                    std::string(c.options) + c.script + " " + existing + (force ? " --force" : "");
                const std::string file = c.file;
                std::string prepare = "mkdir outside && echo outside >outside/target && ";
                prepare += std::string(existing) == "link" ? "ln -s outside/target " + file + " && "
                                                           : "echo old >" + file + " && ";
                if (std::string(existing) == "read-only") {
                    prepare += "chmod 444 " + file + " && ";
                }
                const HostRun run =
                    run_tova(std::string("--run-for 1s ") + c.options + (force ? " --force" : ""),
                             c.script, prepare);
                EXPECT_EQ(read_text(run.dir / "outside" / "target"), "outside\n") << what;
                EXPECT_EQ(left_in(run.dir), std::vector<std::string>{file}) << what;
                if (!force) {
                    EXPECT_EQ(run.exit_code, kExitUsage) << what;
                    EXPECT_NE(run.stderr_text().find(std::string(c.who) + "'" + file +
                                                     "' exists (--force replaces it)"),
                              std::string::npos)
                        << what << ": " << run.stderr_text();
                    continue;
                }
                EXPECT_EQ(run.exit_code, kExitStopped) << what << ": " << run.stderr_text();
                EXPECT_FALSE(fs::is_symlink(run.dir / file)) << what;
                const std::string written = read_text(run.dir / file);
                EXPECT_NE(written, "old\n") << what;
                EXPECT_NE(written, "outside\n") << what;
            }
        }
    }
}

// The pictures of --printout-png o.png are o-1.png, o-2.png, ...: one of those names taken, by a
// file or a link, is never written over or through, --force or not, and the run says so.
TEST(OutputsRule, ADerivedNameNeverReplacesAnything) {
    for (const char* force : {"", " --force"}) {
        for (const char* taken : {"echo old >o-1.png && ", "ln -s outside/target o-1.png && "}) {
            const std::string what = std::string(taken) + force;
            const HostRun run =
                run_tova(std::string("--board sim --run-for 30s --printout-png o.png") + force,
                         "wait 300ms\nkey P\n", std::string("mkdir outside && ") + taken);
            EXPECT_EQ(run.exit_code, kExitHostFailure) << what << ": " << run.stderr_text();
            EXPECT_NE(run.stderr_text().find("cannot create 'o-1.png': the name exists already"),
                      std::string::npos)
                << what << ": " << run.stderr_text();
            EXPECT_FALSE(fs::exists(run.dir / "outside" / "target")) << what;
            if (fs::is_regular_file(run.dir / "o-1.png") && !fs::is_symlink(run.dir / "o-1.png")) {
                EXPECT_EQ(read_text(run.dir / "o-1.png"), "old\n") << what;
            }
        }
    }
}

// Two outputs on one file would leave one of them lost in the other: refused before the run,
// naming both options, and nothing is written.
TEST(OutputsRule, TwoOutputsOnOneFileAreRefusedNamingBoth) {
    struct Case {
        const char* options;
        const char* message;
    };
    for (const Case c :
         {Case{"--record a.csv --text-dump a.csv",
               "--text-dump and --record name one file, 'a.csv'"},
          Case{"--screenshot c.png --state-dump ./c.png",
               "--screenshot and --state-dump name one file, './c.png'"},
          Case{"--printer p.raw --text-dump ../run_TwoOutputsOnOneFileAreRefusedNamingBoth/p.raw",
               "--text-dump and --printer name one file"},
          Case{"--record r.wav --record ./r.wav", "--record: './r.wav' is named twice"}}) {
        const HostRun run = run_tova(std::string("--run-for 1s ") + c.options);
        EXPECT_EQ(run.exit_code, kExitUsage) << c.options;
        EXPECT_NE(run.stderr_text().find(std::string("tova: ") + c.message), std::string::npos)
            << c.options << ": " << run.stderr_text();
        EXPECT_NE(run.stderr_text().find("(see --help)"), std::string::npos) << run.stderr_text();
        EXPECT_TRUE(left_in(run.dir).empty()) << c.options;
    }
}

// A FIFO that nothing reads, as any output: the run neither waits for a reader before it starts
// nor at its end, and says why the output is not written.
TEST(OutputsRule, AFifoNobodyReadsHoldsNothingUp) {
    struct Case {
        const char* options;
        int exit_code;
        const char* message;
    };
    for (const Case c : {Case{"--text-dump f.txt", kExitHostFailure,
                              "--text-dump: cannot write 'f.txt': it is a FIFO that nothing reads"},
                         Case{"--screenshot f.png", kExitHostFailure,
                              "cannot write 'f.png': it is a FIFO that nothing reads"},
                         Case{"--board sim --printer f.raw", kExitHostFailure,
                              "cannot write 'f.raw': it is a FIFO that nothing reads"},
                         Case{"--record f.csv", kExitUsage,
                              "--record: cannot write 'f.csv': it is a FIFO that nothing reads"}}) {
        const std::string fifo =
            std::string(c.options).substr(std::string(c.options).rfind(' ') + 1);
        // Should the run wait after all, the kill ends it and the exit status says so. The
        // printer's capture is written once something is printed.
        const HostRun run =
            run_tova(std::string("--run-for 2s ") + c.options, "wait 300ms\nkey P\n",
                     "mkfifo " + fifo + " && timeout -s KILL 60 ");
        EXPECT_EQ(run.exit_code, c.exit_code) << c.options << ": " << run.stderr_text();
        EXPECT_NE(run.stderr_text().find(c.message), std::string::npos)
            << c.options << ": " << run.stderr_text();
        EXPECT_TRUE(fs::is_fifo(run.dir / fifo)) << c.options;
    }
}

// A full disk (here the file size limit) at the end of the run: the outputs that could not be
// written are not there at all, neither empty nor cut, and no temporary file is left.
TEST(OutputsRule, AFailedWriteLeavesNoFile) {
    const HostRun run = run_tova("--run-for 1s --screenshot s.png --state-dump t.json", "",
                                 "trap '' XFSZ && ulimit -f 1 && ");
    EXPECT_EQ(run.exit_code, kExitHostFailure) << run.stderr_text();
    for (const char* said :
         {"--screenshot: cannot write 's.png'", "--state-dump: cannot write 't.json'"}) {
        EXPECT_NE(run.stderr_text().find(said), std::string::npos) << run.stderr_text();
    }
    EXPECT_TRUE(left_in(run.dir).empty()) << left_in(run.dir).front();
}

}  // namespace
}  // namespace e2e
