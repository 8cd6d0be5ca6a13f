// A CSV recording's rows: a cursor that reads them from the file a block at a time, and a
// read-ahead thread that parses them into a few blocks of rows ahead of the machine, so that
// the machine's thread only takes rows that are ready.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/sources/csv_layout.h"
#include "host/sources/line_assembler.h"
#include "host/sources/recording_file.h"

namespace host {

// The rows of a CSV file, one after the other, read by offset through the file's descriptor, so
// that several cursors read one open file.
class CsvCursor {
  public:
    enum class Next : std::uint8_t { row, end, bad };

    CsvCursor(std::shared_ptr<const RecordingFile> file, std::optional<double> rate_hz)
        : file_(std::move(file)), layout_(rate_hz) {}

    // Reads up to the header; false with the reason.
    bool open(std::string* error);
    Next next(CsvLayout::Row& row, std::string* error);
    [[nodiscard]] const CsvLayout& layout() const { return layout_; }

  private:
    [[nodiscard]] std::string where() const;
    bool next_line(std::string& line);

    std::shared_ptr<const RecordingFile> file_;
    std::uint64_t at_ = 0;
    bool ended_ = false;
    LineAssembler assembler_;
    std::vector<std::string> lines_;  // of the last block
    std::size_t next_ = 0;
    std::size_t line_number_ = 0;
    bool cut_ = false;
    CsvLayout layout_;
};

// A cursor's rows read ahead by a thread of its own. Once the file ends or a row does not read,
// the rows before it are handed out, then the end with the reason.
class CsvReadAhead {
  public:
    explicit CsvReadAhead(std::unique_ptr<CsvCursor> cursor);
    ~CsvReadAhead();
    CsvReadAhead(const CsvReadAhead&) = delete;
    CsvReadAhead& operator=(const CsvReadAhead&) = delete;

    enum class Take : std::uint8_t { row, not_yet, end, bad };
    // The next row; not_yet only when `wait` is false and the reader has not come so far.
    Take take(CsvLayout::Row& row, bool wait, std::string* error);

  private:
    struct Block {
        std::vector<CsvLayout::Row> rows;
        std::optional<CsvCursor::Next> last;  // end or bad after the rows
        std::string error;
    };

    void fill();

    std::unique_ptr<CsvCursor> cursor_;  // the worker's
    Block current_;                      // the machine's thread's
    std::size_t taken_ = 0;
    bool finished_ = false;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Block> ready_;
    std::vector<std::vector<CsvLayout::Row>> spare_;
    bool stop_ = false;
    std::thread worker_;
};

}  // namespace host
