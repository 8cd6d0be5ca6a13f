// The settings file through the whole program: one the start could not read is kept beside the
// file its save writes, and the save reaches the disk (its file and directory flushed) before
// the program is told it is done.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "e2e/tova_run.h"

namespace tova_e2e {
namespace {

// The start meets a diskette that is not ready at the load's open or read; the ESC save, made
// from the defaults, keeps the file it did not read as TOVA.BCF.unread and says so once.
TEST(TovaSettingsKept, AFileTheLoadCouldNotReadIsKeptBesideTheSave) {
    Bytes old_file = default_settings_file();
    old_file[52] = 0x03;
    Bytes saved = default_settings_file();
    saved[52] = 0x09;  // the defaults, one step slower
    for (const char* fault : {"dos critical-error open", "dos critical-error read write-protect"}) {
        const TovaRun run = run_tova("--board sim --run-for 5s",
                                     std::string(fault) + "\nwait 300ms\nkey ,\nkey ESC\n",
                                     [&](const fs::path& dir) { write_settings(dir, old_file); });
        ASSERT_EQ(run.exit_code, 0) << fault << ": " << run.stderr_text();
        const fs::path prog = run.dir / "prog";
        EXPECT_EQ(read_bytes(prog / "TOVA.BCF"), saved) << fault;
        EXPECT_EQ(read_bytes(prog / "TOVA.BCF.unread"), old_file) << fault;
        EXPECT_FALSE(fs::exists(prog / "TOVA.$$$")) << fault;
        const std::string said = run.stderr_text();
        const std::string line =
            "tova: dos: A:\\TOVA.BCF: not read by the program, which now replaces "
            "it; the old file is kept as 'prog/TOVA.BCF.unread'\n";
        EXPECT_NE(said.find(line), std::string::npos) << said;
        EXPECT_EQ(said.find(line), said.rfind(line)) << "said once";
    }
}

// The descriptor of a successful "fsync(N</path>) = 0" line of strace -y for `path`.
std::optional<std::string> fsync_of(const std::string& line, const std::string& path) {
    const std::string tail = "<" + path + ">) = 0";
    const std::size_t call = line.find("fsync(");
    if (call == std::string::npos || !line.ends_with(tail)) {
        return std::nullopt;
    }
    const std::size_t first = call + 6;
    const std::size_t last = line.size() - tail.size();
    if (last <= first || line.find_first_not_of("0123456789", first) != last) {
        return std::nullopt;
    }
    return line.substr(first, last - first);
}

// Under strace: the temporary file is flushed before its close, and the directory after the
// rename that puts it in place. (LeakSanitizer cannot run under ptrace: off for the traced run.)
TEST(TovaSettingsKept, TheSaveIsFlushedToTheDiskBeforeItIsDone) {
    if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "strace cannot trace here";
    }
    const fs::path dir = e2e::fresh_scratch_dir("tova_settings_flushed");
    fs::create_directories(dir / "prog");
    std::ofstream(dir / "script.txt") << "wait 300ms\nkey ,\nkey ESC\n";
    // LeakSanitizer cannot work under ptrace: the sanitizer build's leak check is left out here.
    const std::string command =
        "cd '" + dir.string() +
        "' && ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\""
        " strace -f -y -e trace=fsync,close,renameat2,renameat -o trace.txt '" TOVA_EXE
        "' --headless --board sim --run-for 5s --program-dir prog --script script.txt"
        " >stdout.txt 2>stderr.txt";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    std::ifstream in(dir / "trace.txt");
    const std::string prog = (fs::canonical(dir) / "prog").string();
    enum { before, flushed, closed, renamed, done } seen = before;
    std::string temporary_fd;
    for (std::string line; std::getline(in, line);) {
        if (seen == before) {
            if (auto fd = fsync_of(line, prog + "/TOVA.$$$")) {
                temporary_fd = *fd;
                seen = flushed;
            }
        } else if (seen == flushed &&
                   line.find("close(" + temporary_fd + "<") != std::string::npos) {
            seen = closed;
        } else if (seen == closed && line.find("rename") != std::string::npos &&
                   line.find("TOVA.$$$") != std::string::npos &&
                   line.find("TOVA.BCF") != std::string::npos && line.ends_with("= 0")) {
            seen = renamed;
        } else if (seen == renamed && fsync_of(line, prog)) {
            seen = done;
        }
    }
    EXPECT_EQ(seen, done) << "the trace is in " << (dir / "trace.txt");
    EXPECT_EQ(read_bytes(dir / "prog" / "TOVA.BCF").size(), 73U);
}

}  // namespace
}  // namespace tova_e2e
