// DOS faults switched on from the script while TOVA runs, and the settings that survive them;
// the printer capture's numbered file in --cwd beside a dangling link and a taken name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "e2e/tova_run.h"

namespace tova_e2e {
namespace {

struct SaveFaultCase {
    const char* fault_line;
    bool old_file_kept;  // else the new settings wait under TOVA.$$$ for the next start
};

// The old settings: speed index 3. The run changes the speed (`,`) and saves with ESC while the
// fault is on.
TEST(TovaDosFaults, ScriptFaultsDuringTheSaveLoseNoSettings) {
    Bytes old_file = default_settings_file();
    old_file[52] = 0x03;
    Bytes new_file = old_file;
    new_file[52] = 0x04;  // one step slower
    for (const SaveFaultCase c :
         {SaveFaultCase{"dos disk-full 40", true}, SaveFaultCase{"dos write-failure on", true},
          SaveFaultCase{"dos critical-error create", true},
          SaveFaultCase{"dos critical-error close write-protect", true},
          SaveFaultCase{"dos critical-error delete", true},
          SaveFaultCase{"dos critical-error rename", false}}) {
        const TovaRun run =
            run_tova("--board sim --run-for 5s",
                     std::string("wait 300ms\nkey ,\n") + c.fault_line + "\nkey ESC\n",
                     [&](const fs::path& dir) { write_settings(dir, old_file); });
        ASSERT_EQ(run.exit_code, 0) << c.fault_line << ": " << run.stderr_text();
        EXPECT_EQ(run.state()["dos"]["open_files"].size(), 0U) << c.fault_line;
        const fs::path prog = run.dir / "prog";
        if (c.old_file_kept) {
            EXPECT_EQ(read_bytes(prog / "TOVA.BCF"), old_file) << c.fault_line;
            EXPECT_FALSE(fs::exists(prog / "TOVA.$$$")) << c.fault_line;
            continue;
        }
        EXPECT_FALSE(fs::exists(prog / "TOVA.BCF"));
        EXPECT_EQ(read_bytes(prog / "TOVA.$$$"), new_file);
        // The next start takes them and puts them in place; ctrl-C then saves nothing.
        const TovaRun next =
            run_tova("--board sim --run-for 5s", "wait 300ms\ntext during.txt\nkey 0x03\n",
                     [&](const fs::path& dir) {
                         fs::copy_file(prog / "TOVA.$$$", dir / "prog" / "TOVA.$$$");
                     });
        ASSERT_EQ(next.exit_code, 0) << next.stderr_text();
        EXPECT_EQ(read_bytes(next.dir / "prog" / "TOVA.BCF"), new_file);
        EXPECT_FALSE(fs::exists(next.dir / "prog" / "TOVA.$$$"));
        // Speed index 4 is 5 ms a column.
        EXPECT_EQ(next.text_rows("during.txt")[23],
                  "scale:ch1=3 ch2=3 ch3=3 ch4=3 ch5=3 ch6=3 "
                  "ch7=3 ch8=3    speed=5");
    }
}

// Two host files that are one DOS name: TOVA runs on its defaults, the save leaves both files as
// they were, and the host says which files they are.
TEST(TovaDosFaults, CaseTwinsOfTheSettingsFileAreToldAndKept) {
    Bytes mine = default_settings_file();
    mine[52] = 0x03;
    const TovaRun run =
        run_tova("--board sim --run-for 5s", "wait 300ms\ntext during.txt\nkey ESC\n",
                 [&](const fs::path& dir) {
                     write_settings(dir, mine);
                     std::ofstream(dir / "prog" / "tova.bcf") << "x";
                 });
    ASSERT_EQ(run.exit_code, 0) << run.stderr_text();
    EXPECT_EQ(run.text_rows("during.txt")[23], kDefaultStatusLine);
    EXPECT_EQ(read_bytes(run.dir / "prog" / "TOVA.BCF"), mine);
    EXPECT_EQ(read_bytes(run.dir / "prog" / "tova.bcf"), (Bytes{'x'}));
    EXPECT_FALSE(fs::exists(run.dir / "prog" / "TOVA.$$$"));
    EXPECT_NE(run.stderr_text().find("dos: A:\\TOVA.BCF: 'TOVA.BCF' and 'tova.bcf'"),
              std::string::npos)
        << run.stderr_text();
}

TEST(TovaDosFaults, ABadDosLineIsRefusedBeforeTheRun) {
    for (const char* line : {"dos", "dos disk-full", "dos disk-full -1", "dos write-failure yes",
                             "dos critical-error format", "dos critical-error open wet"}) {
        const TovaRun run = run_tova("--board sim --run-for 1s", std::string(line) + "\n");
        EXPECT_EQ(run.exit_code, 2) << line;
        EXPECT_NE(run.stderr_text().find("script:1:"), std::string::npos) << run.stderr_text();
    }
}

// The first free number is taken by creating it: a dangling link of the first name is not
// written through, an existing file of the next name is not touched.
TEST(TovaPrinterCapture, NumberedFilePassesOverADanglingLinkAndATakenName) {
    const fs::path dir = e2e::fresh_scratch_dir("printer_capture_numbered");
    fs::create_directories(dir / "prog");
    fs::create_directories(dir / "cwd");
    fs::create_directories(dir / "outside");
    fs::create_symlink(dir / "outside" / "through-the-link.raw",
                       dir / "cwd" / "tova-print-001.raw");
    std::ofstream(dir / "cwd" / "tova-print-002.raw") << "taken";
    std::ofstream(dir / "script.txt") << "wait 300ms\nkey P\n";
    const std::string command = "cd '" + dir.string() +
                                "' && '" TOVA_EXE
                                "' --headless --run-for 20s --program-dir prog --cwd cwd"
                                " --script script.txt >stdout.txt 2>stderr.txt";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kStoppedByRunLimit);
    EXPECT_EQ(read_bytes(dir / "cwd" / "tova-print-003.raw").size(), 32705U);
    EXPECT_FALSE(fs::exists(dir / "outside" / "through-the-link.raw"));
    EXPECT_TRUE(fs::is_symlink(dir / "cwd" / "tova-print-001.raw"));
    EXPECT_EQ(read_bytes(dir / "cwd" / "tova-print-002.raw"), (Bytes{'t', 'a', 'k', 'e', 'n'}));
    std::ifstream err(dir / "stderr.txt");
    const std::string said{std::istreambuf_iterator<char>(err), {}};
    EXPECT_NE(said.find("tova-print-003.raw"), std::string::npos) << said;
}

}  // namespace
}  // namespace tova_e2e
