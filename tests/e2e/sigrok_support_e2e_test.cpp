// A library some runs use is loaded only by them: libsigrok (and glib) by an instrument,
// --list-sources and --version; cpp-httplib (and OpenSSL) by --serve; libsndfile's module by a WAV
// written or replayed; minizip by a session replayed. The dynamic loader's own
// account (LD_DEBUG=libs) tells which libraries a run opened; a copy of the executable without
// the modules beside it shows the one-line refusal.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "e2e/conversions.h"
#include "e2e/host_run.h"

namespace {

using e2e::HostRun;
using e2e::kSigrokLeaks;
using e2e::run_host;

struct LoadCase {
    const char* what;
    std::string prefix;  // before the run, in its directory
    std::string options;
    int exit_code;
    bool loads_libsigrok;
    bool loads_httplib;
    bool loads_sndfile_module = false;  // libsndfile itself comes with the sound server's library
    bool loads_minizip = false;
};

TEST(SigrokSupport, OnlyTheRunsThatUseALibraryLoadIt) {
    const std::string session =
        "sigrok-cli --driver demo --config samplerate=100 --channels A1 --samples 50 -o demo.sr "
        "&& ";
    const std::string wav = "sox -n -r 1000 -c 1 t.wav synth 0.5 sine 50 && ";
    const LoadCase cases[] = {
        {"generators only", "", "--run-for 1ms", e2e::kExitStopped, false, false},
        {"a session written", "", "--run-for 1ms --record r.sr", e2e::kExitStopped, false, false},
        {"a session replayed", session, "--run-for 1ms --input 0=file:demo.sr", e2e::kExitStopped,
         false, false, false, true},
        {"a CSV written", "", "--run-for 1ms --record r.csv", e2e::kExitStopped, false, false},
        {"a WAV written", "", "--run-for 1ms --record r.wav", e2e::kExitStopped, false, false,
         true},
        {"a WAV replayed", wav, "--run-for 1ms --input 0=file:t.wav", e2e::kExitStopped, false,
         false, true},
        {"an instrument", kSigrokLeaks, "--run-for 100ms --input 0=sigrok:demo#1",
         e2e::kExitStopped, true, false},
        {"the listing", kSigrokLeaks, "--list-sources", 0, true, false},
        {"the browser view", "", "--realtime --run-for 100ms --serve 127.0.0.1:0",
         e2e::kExitStopped, false, true},
    };
    for (const LoadCase& c : cases) {
        const HostRun run = run_host(TOVA_EXE, c.options, "", c.prefix + "LD_DEBUG=libs ");
        const std::string err = run.stderr_text();
        EXPECT_EQ(run.exit_code, c.exit_code) << c.what << ": " << err;
        ASSERT_NE(err.find("calling init: "), std::string::npos) << c.what << ": no LD_DEBUG";
        const auto loaded = [&err](const char* library) {
            return err.find(std::string("calling init: ") + library) != std::string::npos ||
                   err.find(std::string("/") + library) != std::string::npos;
        };
        EXPECT_EQ(loaded("libsigrok.so"), c.loads_libsigrok) << c.what;
        EXPECT_EQ(loaded("libtova-sigrok.so"), c.loads_libsigrok) << c.what;
        EXPECT_EQ(loaded("libcpp-httplib.so"), c.loads_httplib) << c.what;
        EXPECT_EQ(loaded("libtova-serve.so"), c.loads_httplib) << c.what;
        EXPECT_EQ(loaded("libtova-sndfile.so"), c.loads_sndfile_module) << c.what;
        EXPECT_EQ(loaded("libminizip.so"), c.loads_minizip) << c.what;
        EXPECT_EQ(loaded("libtova-minizip.so"), c.loads_minizip) << c.what;
        if (!c.loads_libsigrok) {  // libsigrok brings both, through libzip and itself
            EXPECT_EQ(loaded("libcrypto.so"), c.loads_httplib) << c.what;
            EXPECT_FALSE(loaded("libglib-2.0.so")) << c.what;
        }
    }
}

// A copy of the executable alone in a folder: the programs run, and what needs a module is
// refused in one line that names the module it looked for and why it could not be loaded.
TEST(SigrokSupport, WithoutTheModulesTheirUsesAreRefusedInOneLine) {
    const std::string copy = "mkdir alone && cp '" TOVA_EXE
                             "' alone/tova && "
                             "sox -n -r 1000 -c 1 t.wav synth 0.5 sine 50 && "
                             "sigrok-cli --driver demo --config samplerate=100 --channels A1 "
                             "--samples 50 -o demo.sr && ";
    const HostRun plain = run_host("./alone/tova", "--run-for 1ms", "", copy);
    EXPECT_EQ(plain.exit_code, e2e::kExitStopped) << plain.stderr_text();

    struct Refusal {
        const char* options;
        int exit_code;
        const char* begins;
        const char* module;
    };
    const Refusal cases[] = {
        {"--run-for 1s --input 0=sigrok:demo", e2e::kExitUsage,
         "tova: --input: sigrok:demo: the sigrok support (", "/libtova-sigrok.so"},
        {"--realtime --run-for 1s --serve 127.0.0.1:0", 125,
         "tova: --serve: the browser view's server (", "/libtova-serve.so"},
        {"--run-for 1s --record r.wav", e2e::kExitUsage,
         "tova: --record: cannot write 'r.wav': the sound file support (", "/libtova-sndfile.so"},
        {"--run-for 1s --input 0=file:t.wav", e2e::kExitUsage,
         "tova: --input: recording \"t.wav\" cannot be read: the sound file support (",
         "/libtova-sndfile.so"},
        {"--run-for 1s --input 0=file:demo.sr", e2e::kExitUsage,
         "tova: --input: recording \"demo.sr\" cannot be read: the zip reader (",
         "/libtova-minizip.so"},
    };
    for (const Refusal& c : cases) {
        const HostRun run = run_host("./alone/tova", c.options, "", copy);
        EXPECT_EQ(run.exit_code, c.exit_code) << c.options;
        const std::string err = run.stderr_text();
        EXPECT_EQ(err.rfind(c.begins, 0), 0U) << err;
        EXPECT_NE(err.find(std::string(c.module) +
                           ") cannot be loaded: cannot open shared object file: No such file or "
                           "directory"),
                  std::string::npos)
            << err;
        EXPECT_EQ(e2e::lines_of(err), "1") << err;
        EXPECT_FALSE(std::filesystem::exists(run.dir / "r.wav")) << "a refused recording is made";
    }

    const HostRun version = run_host("./alone/tova", "--version", "", copy);
    EXPECT_EQ(version.exit_code, 0);
    std::ifstream in(version.dir / "stdout.txt");
    std::stringstream out;
    out << in.rdbuf();
    EXPECT_NE(out.str().find("\n  libsigrok     (the sigrok support ("), std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("\n  libsndfile    (the sound file support ("), std::string::npos)
        << out.str();
}

}  // namespace
