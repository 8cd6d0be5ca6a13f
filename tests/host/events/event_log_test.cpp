/*
 * Checks the run's event log from the single JSON line up to the finished file. Lines go in
 * through add, readers take them from memory with recent while the run goes on, and finish reports
 * whether the file was written. The layout of lines in blocks is tested twice, once on a real file
 * and once on the function that computes it, where each case can be worked out by hand. Further
 * tests cover a log with no file, an existing file and a full device.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "e2e/e2e_scratch.h"
#include "host/events/event_log.h"

namespace {

std::filesystem::path scratch(const std::string& name) {
    return e2e::fresh_scratch_dir("events_" + name);
}

// Drops the line ends. A file that cannot be opened gives an empty list, so the callers'
// comparisons fail instead of passing by accident.
std::vector<std::string> lines_of(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST(EventLine, PutsTheTimeAndTheEventFirst) {
    const std::string line =
        host::event_line(machine::after_power_on(machine::milliseconds(12345)), "mark",
                         {{"text", "valve opened"}, {"from", "script"}});
    EXPECT_EQ(line, R"({"t":12.345,"event":"mark","text":"valve opened","from":"script"})");
    // Text that is not UTF-8 is kept, its bad byte replaced.
    const std::string bad = host::event_line(machine::kPowerOn, "mark", {{"text", "a\xff"}});
    EXPECT_EQ(bad, "{\"t\":0.0,\"event\":\"mark\",\"text\":\"a\xEF\xBF\xBD\"}");
}

TEST(EventLog, WritesEveryLineWholeAndKeepsTheLastOnesForReaders) {
    const auto dir = scratch("lines");
    const std::string path = (dir / "run.jsonl").string();
    std::string error;
    std::unique_ptr<host::EventLog> log = host::EventLog::open(path, false, &error);
    ASSERT_TRUE(log) << error;
    constexpr int kLines = 1000;
    // A reader on another thread sees numbered lines in order while they come (skipping those
    // that left the ring before it looked).
    std::thread reader([&log] {
        std::uint64_t seen = 0;
        while (seen < kLines) {
            for (const host::EventLogLine& line : log->recent(seen)) {
                EXPECT_GT(line.number, seen);
                seen = line.number;
            }
        }
    });
    for (int n = 1; n <= kLines; ++n) {
        log->add(machine::after_power_on(machine::milliseconds(n)), "mark",
                 {{"text", std::to_string(n)}});
    }
    // The reader uses the log through a reference, so it is joined before the log is finished.
    reader.join();
    ASSERT_TRUE(log->finish(&error)) << error;
    // No line crosses a block's end: a kill between the kernel's page copies cuts none.
    std::ifstream raw(path, std::ios::binary);
    // The extra parentheses keep this from being parsed as the declaration of a function.
    const std::string bytes((std::istreambuf_iterator<char>(raw)),
                            std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 4 * host::kEventLogBlock);
    for (std::size_t end = host::kEventLogBlock; end < bytes.size(); end += host::kEventLogBlock) {
        EXPECT_EQ(bytes[end - 1], '\n') << "the block ending at " << end;
    }
    const std::vector<std::string> lines = lines_of(path);
    ASSERT_EQ(lines.size(), std::size_t{kLines});
    for (int n = 1; n <= kLines; ++n) {
        // Padding stands before the line end as spaces, which JSON allows after a value, so padded
        // lines parse like the others.
        const auto json = nlohmann::json::parse(lines[static_cast<std::size_t>(n - 1)]);
        EXPECT_EQ(json["text"], std::to_string(n));
    }
    const std::vector<host::EventLogLine> recent = log->recent();
    ASSERT_EQ(recent.size(), host::EventLog::kRecentLines);
    // Numbers start at 1, so the ring holds the last kRecentLines numbers up to and including
    // 1000.
    EXPECT_EQ(recent.front().number, kLines - host::EventLog::kRecentLines + 1);
    EXPECT_EQ(recent.back().text, lines.back());
}

// A batch laid out after `file_size` bytes: where a line would cross a block's end, the line
// before it (in the batch, or the file's last) is padded with spaces to end there.
TEST(EventLog, LaysLinesOutSoThatNoneCrossesABlock) {
    const std::string line_100 = std::string(99, 'a') + "\n";
    const std::string line_5000 = std::string(4999, 'b') + "\n";
    struct Case {
        const char* what;
        std::uint64_t file_size;
        std::string batch;
        std::size_t file_pad;
        std::string laid;
    };
    // Blocks are 4096 bytes here. 3996 + 100 ends exactly at 4096 and needs nothing; from 3997 the
    // line would cross, so the 99 bytes left are padded. From 3900 the first line ends at 4000 and
    // takes 96 spaces before its line end. A line of 5000 bytes fits in no block, so padding could
    // not help it.
    const std::vector<Case> cases{
        {"fits in the block", 3996, line_100, 0, line_100},
        {"the file's last line padded", 3997, line_100, 99, line_100},
        {"a line in the batch padded", 3900, line_100 + line_100, 0,
         std::string(99, 'a') + std::string(96, ' ') + "\n" + line_100},
        {"a block starts afresh", 4096, line_100, 0, line_100},
        {"longer than a block: left to cross", 100, line_5000, 0, line_5000},
    };
    for (const Case& c : cases) {
        std::string batch = c.batch;
        // Padding for the file's last line is returned as a count, since that line is not in the
        // batch; padding inside the batch is written into it.
        EXPECT_EQ(host::lay_out_in_blocks(c.file_size, batch), c.file_pad) << c.what;
        EXPECT_EQ(batch, c.laid) << c.what;
    }
}

TEST(EventLog, WithoutAFileKeepsTheLinesInMemory) {
    host::EventLog log;
    log.add(machine::kPowerOn, "start", {});
    log.add(machine::kPowerOn, "end", {});
    // Asks for the lines after number 1, so "start" is left out and "end", number 2, comes back.
    const std::vector<host::EventLogLine> lines = log.recent(1);
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_EQ(lines[0].text, R"({"t":0.0,"event":"end"})");
    std::string error;
    EXPECT_TRUE(log.finish(&error)) << error;
}

TEST(EventLog, ReplacesAnExistingFileOnlyWhenAsked) {
    const auto dir = scratch("replace");
    const std::string path = (dir / "run.jsonl").string();
    // The temporary stream closes at the end of the statement, so the content is on file before
    // the checks look.
    std::ofstream(path) << "old\n";
    std::string error;
    EXPECT_FALSE(host::check_event_log_path(path, false, &error));
    EXPECT_EQ(error, "'" + path + "' exists (--force replaces it)");
    EXPECT_TRUE(host::check_event_log_path(path, true, &error)) << error;
    std::unique_ptr<host::EventLog> log = host::EventLog::open(path, true, &error);
    ASSERT_TRUE(log) << error;
    log->add(machine::kPowerOn, "start", {});
    ASSERT_TRUE(log->finish(&error)) << error;
    EXPECT_EQ(lines_of(path), std::vector<std::string>{R"({"t":0.0,"event":"start"})"});
}

TEST(EventLog, AFullDiskStopsTheLogWithTheReason) {
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    std::string error;
    std::unique_ptr<host::EventLog> log = host::EventLog::open("/dev/full", true, &error);
    ASSERT_TRUE(log) << error;
    // add has no result to report the failed write; the reason comes out at finish.
    log->add(machine::kPowerOn, "start", {});
    EXPECT_FALSE(log->finish(&error));
    EXPECT_EQ(error, "No space left on device");
}

}  // namespace
