// The printer's capture and pictures while the run goes on: complete as each print job ends.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "e2e/paused_run.h"
#include "e2e/tova_run.h"

namespace {

namespace fs = std::filesystem;
using tova_e2e::Bytes;
using tova_e2e::read_bytes;

bool is_png(const fs::path& path) {
    const Bytes bytes = read_bytes(path);
    return bytes.size() > 8 && bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G';
}

// Right after one 8-dot hard copy the capture holds the whole job, the bytes after its FF
// included, and its picture is there, long before the run ends and closes the file.
TEST(TovaPrintout, CaptureAndPictureAreCompleteAsTheJobEnds) {
    const fs::path dir = tova_e2e::test_dir();
    std::ofstream(dir / "script.txt") << "wait 300ms\nkey P\nwait 20s\ntext pause.txt\n";
    e2e::PausedRun run(dir, "exec '" TOVA_EXE
                            "' --headless --program-dir prog --cwd cwd --script script.txt "
                            "--printout-png out.png --run-for 60s 2>stderr.txt");
    ASSERT_TRUE(run.wait_for_pause());
    const fs::path capture = dir / "cwd" / "tova-print-001.raw";
    EXPECT_EQ(fs::file_size(capture), 32705U) << "the job's byte count, not a 4096 multiple";
    EXPECT_TRUE(is_png(dir / "out-1.png"));
    EXPECT_FALSE(fs::exists(dir / "out-2.png"));
    EXPECT_FALSE(fs::exists(dir / "out.png"));
    run.kill();
    EXPECT_EQ(fs::file_size(capture), 32705U) << "what a killed run leaves";
}

// Two jobs, two pictures, each of its own job: the 24-dot job's picture is not the 8-dot one's.
TEST(TovaPrintout, OnePicturePerJob) {
    const tova_e2e::TovaRun run = tova_e2e::run_tova(
        "--board sim --run-for 40s --printout-png job.png", "wait 300ms\nkey P\nwait 18s\nkey p\n");
    ASSERT_EQ(run.exit_code, tova_e2e::kStoppedByRunLimit) << run.stderr_text();
    ASSERT_TRUE(is_png(run.path("job-1.png")));
    ASSERT_TRUE(is_png(run.path("job-2.png")));
    EXPECT_FALSE(fs::exists(run.path("job-3.png")))
        << "the settings after the last FF draw nothing";
    EXPECT_NE(read_bytes(run.path("job-1.png")), read_bytes(run.path("job-2.png")));
}

}  // namespace
