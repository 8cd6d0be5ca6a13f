// The run's event log (--events FILE): one JSON object a line (JSON Lines), in the order things
// happened, each with its machine time in seconds since power-on ("t") and what it was ("event"):
//
//   {"t":0,"event":"start","utc":"2026-12-20T16:40:25.123Z","program":"tova"}
//   {"t":12.345,"event":"alarm","change":"raised","alarm":"ch1>4.5V","input":"ch1",...}
//   {"t":20,"event":"mark","text":"valve opened","from":"script"}
//
// Lines are handed to a writer thread and written whole, each batch followed by fdatasync, so
// the machine never waits for the disk. In a file no line crosses the end of a 4 KiB block (a
// line that would is started at the block's end, the line before it padded with spaces, which
// JSON allows): the kernel copies a write page by page and a kill is taken between pages, so a
// run killed even mid-write leaves every line written so far complete. The last lines are also kept
// in memory for readers on other threads (the browser view), with or without a file.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "machine/machine_time.h"

namespace host {

// One line of the log and its number in the run (1, 2, ...).
struct EventLogLine {
    std::uint64_t number = 0;
    std::string text;  // without the newline
};

// The line of one event: "t" and "event" first, then `fields` in their order.
std::string event_line(machine::MachineTime at, std::string_view event,
                       const nlohmann::ordered_json& fields);

// The block of the file that no line crosses (unless it is longer than a block).
inline constexpr std::size_t kEventLogBlock = 4096;

// Lays `batch` (whole lines) out to follow `file_size` bytes of whole lines laid out the same
// way: a line that would cross a block's end starts at it instead, the line before it taking
// spaces before its newline. Returns how many spaces the file's own last line takes (its newline
// at file_size - 1 moves to the block's end); the batch then begins there.
std::size_t lay_out_in_blocks(std::uint64_t file_size, std::string& batch);

// Looked at before the run: a directory to write in and no file of that name unless `replace`.
bool check_event_log_path(const std::string& path, bool replace, std::string* error);

class EventLog {
  public:
    static constexpr std::size_t kRecentLines = 256;

    // Keeps the recent lines only.
    EventLog();
    // Also writes every line to `path`; nullptr with a one-line reason when it cannot be made.
    static std::unique_ptr<EventLog> open(const std::string& path, bool replace,
                                          std::string* error);
    ~EventLog();
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;

    // Never waits for the disk.
    void add(machine::MachineTime at, std::string_view event, const nlohmann::ordered_json& fields);
    // The kept lines numbered after `after`, oldest first; for any thread.
    [[nodiscard]] std::vector<EventLogLine> recent(std::uint64_t after = 0) const;
    // Writes what is left and closes the file; false with the reason when a write failed.
    bool finish(std::string* error);
    // Why writing stopped ("No space left on device"), for any thread; empty while it goes on.
    [[nodiscard]] std::string error() const;
    [[nodiscard]] const std::string& path() const { return path_; }

  private:
    explicit EventLog(std::string path, int fd);
    void write_lines();
    void write_batch(std::string& bytes);
    [[nodiscard]] bool write_in_blocks(std::string& bytes);

    std::string path_;
    int fd_ = -1;
    // A regular file, written by offset: its lines laid out in blocks, `file_size_` bytes so far.
    bool in_blocks_ = false;
    std::uint64_t file_size_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<EventLogLine> recent_;
    std::string pending_;  // whole lines not yet handed to the writer
    std::uint64_t lines_ = 0;
    std::uint64_t lost_ = 0;
    machine::MachineTime last_at_{};  // dropped while the disk kept the writer too long
    bool stopping_ = false;
    std::string error_;
    std::thread writer_;
};

}  // namespace host
