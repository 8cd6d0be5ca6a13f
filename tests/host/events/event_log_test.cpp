#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "e2e/e2e_scratch.h"
#include "host/events/event_log.h"

namespace {

std::filesystem::path scratch(const std::string& name) {
    return e2e::fresh_scratch_dir("events_" + name);
}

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
    reader.join();
    ASSERT_TRUE(log->finish(&error)) << error;
    const std::vector<std::string> lines = lines_of(path);
    ASSERT_EQ(lines.size(), std::size_t{kLines});
    for (int n = 1; n <= kLines; ++n) {
        const auto json = nlohmann::json::parse(lines[static_cast<std::size_t>(n - 1)]);
        EXPECT_EQ(json["text"], std::to_string(n));
    }
    const std::vector<host::EventLogLine> recent = log->recent();
    ASSERT_EQ(recent.size(), host::EventLog::kRecentLines);
    EXPECT_EQ(recent.front().number, kLines - host::EventLog::kRecentLines + 1);
    EXPECT_EQ(recent.back().text, lines.back());
}

TEST(EventLog, WithoutAFileKeepsTheLinesInMemory) {
    host::EventLog log;
    log.add(machine::kPowerOn, "start", {});
    log.add(machine::kPowerOn, "end", {});
    const std::vector<host::EventLogLine> lines = log.recent(1);
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_EQ(lines[0].text, R"({"t":0.0,"event":"end"})");
    std::string error;
    EXPECT_TRUE(log.finish(&error)) << error;
}

TEST(EventLog, ReplacesAnExistingFileOnlyWhenAsked) {
    const auto dir = scratch("replace");
    const std::string path = (dir / "run.jsonl").string();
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
    log->add(machine::kPowerOn, "start", {});
    EXPECT_FALSE(log->finish(&error));
    EXPECT_EQ(error, "No space left on device");
}

}  // namespace
