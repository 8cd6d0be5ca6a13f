#include "host/sources/csv_replay.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

#include "host/common/aliasing.h"
#include "host/common/input_scale.h"
#include "host/common/messages.h"
#include "host/common/words.h"
#include "host/sources/csv_layout.h"
#include "host/sources/line_assembler.h"
#include "host/sources/sample_stream.h"

namespace host {

namespace {

constexpr std::size_t kBlockBytes = 64 * 1024;
// The recorder rounds its times to the microsecond: a row stamped up to half of one later than a
// conversion is that conversion's.
constexpr std::int64_t kHalfMicrosecondPs = 500'000;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The rows of a CSV file, one after the other, a block of the file read at a time.
class CsvCursor {
  public:
    enum class Next : std::uint8_t { row, end, bad };

    CsvCursor(std::string path, std::optional<double> rate_hz)
        : path_(std::move(path)), layout_(rate_hz) {}

    // Opens the file and reads up to its header.
    bool open(std::string* error) {
        file_.reset(std::fopen(path_.c_str(), "rb"));
        if (!file_) {
            *error = "cannot open recording \"" + path_ + "\"";
            return false;
        }
        std::string line;
        while (next_line(line)) {
            std::string reason;
            switch (layout_.read_preamble_line(line, &reason)) {
                case CsvLayout::Step::more:
                    continue;
                case CsvLayout::Step::header:
                    return true;
                case CsvLayout::Step::bad:
                    *error = where() + reason;
                    return false;
            }
        }
        *error = "recording \"" + path_ + "\" is no CSV with a header: " +
                 (line_number_ == 0 ? std::string("it is empty") : "it has no header");
        return false;
    }

    Next next(CsvLayout::Row& row, std::string* error) {
        std::string line;
        while (next_line(line)) {
            switch (layout_.read_row(line, row, error)) {
                case CsvLayout::Outcome::row:
                    return Next::row;
                case CsvLayout::Outcome::blank:
                    continue;
                case CsvLayout::Outcome::bad:
                    *error = where() + *error;
                    return Next::bad;
            }
        }
        if (cut_) {
            *error = where() + "a line is longer than " +
                     std::to_string(LineAssembler::kMaxLineBytes) + " bytes";
            return Next::bad;
        }
        return Next::end;
    }

    [[nodiscard]] const CsvLayout& layout() const { return layout_; }

  private:
    [[nodiscard]] std::string where() const {
        return "recording \"" + path_ + "\", line " + std::to_string(line_number_) + ": ";
    }

    bool next_line(std::string& line) {
        while (next_ == lines_.size()) {
            lines_.clear();
            next_ = 0;
            if (!file_ || cut_) {
                return false;
            }
            char block[kBlockBytes];
            const std::size_t got = std::fread(block, 1, sizeof block, file_.get());
            if (got == 0) {
                file_.reset();
                if (!assembler_.unfinished().empty()) {
                    lines_.emplace_back(assembler_.unfinished());
                }
                continue;
            }
            assembler_.take(std::string_view(block, got),
                            [this](std::string_view l) { lines_.emplace_back(l); });
            cut_ = assembler_.take_cut_notice();
        }
        line = std::move(lines_[next_++]);
        ++line_number_;
        return true;
    }

    std::string path_;
    std::unique_ptr<std::FILE, FileCloser> file_;
    LineAssembler assembler_;
    std::vector<std::string> lines_;  // of the last block
    std::size_t next_ = 0;
    std::size_t line_number_ = 0;
    bool cut_ = false;
    CsvLayout layout_;
};

// One file, read once as machine time passes, for every input that names it.
class CsvReplay {
  public:
    CsvReplay(std::string path, std::optional<double> rate_hz)
        : path_(std::move(path)), rate_hz_(rate_hz), cursor_(path_, rate_hz) {}

    bool open(std::string* error) {
        if (!cursor_.open(error)) {
            return false;
        }
        if (!read_next(error)) {
            return false;
        }
        if (next_ && next_->time_ps < 0) {
            shift_ps_ = -next_->time_ps;
        }
        return true;
    }
    [[nodiscard]] const CsvLayout& layout() const { return cursor_.layout(); }
    [[nodiscard]] std::optional<double> rate_hz() const { return rate_hz_; }
    [[nodiscard]] const std::string& path() const { return path_; }

    void advance(machine::MachineTime t) {
        const std::int64_t until =
            machine::picoseconds_since_power_on(t) + kHalfMicrosecondPs - shift_ps_;
        while (next_ && next_->time_ps <= until) {
            for (std::size_t c = 0; c < next_->present.size(); ++c) {
                if (next_->present.test(c)) {
                    values_[c] = next_->values[c];
                }
            }
            seen_ |= next_->present;
            std::string error;
            if (!read_next(&error)) {
                tell(error + "; the inputs it feeds hold their codes");
            }
        }
    }
    [[nodiscard]] std::optional<double> value(std::size_t column) const {
        return seen_.test(column) ? std::optional<double>(values_[column]) : std::nullopt;
    }

  private:
    bool read_next(std::string* error) {
        CsvLayout::Row row;
        switch (cursor_.next(row, error)) {
            case CsvCursor::Next::row:
                next_ = row;
                return true;
            case CsvCursor::Next::end:
                next_.reset();
                return true;
            case CsvCursor::Next::bad:
                next_.reset();
                return false;
        }
        return false;
    }

    std::string path_;
    std::optional<double> rate_hz_;
    CsvCursor cursor_;
    std::optional<CsvLayout::Row> next_;
    std::int64_t shift_ps_ = 0;
    std::bitset<CsvLayout::kMaxColumns> seen_;
    std::array<double, CsvLayout::kMaxColumns> values_{};
};

// The start of a column: its first value, and its rows a second from its first two rows.
struct ColumnStart {
    double value = 0.0;
    std::optional<double> rate_hz;
};

class CsvColumnFeed final : public RatedFeed {
  public:
    CsvColumnFeed(std::shared_ptr<CsvReplay> replay, std::size_t column, ColumnStart start,
                  ValueSpan range)
        : replay_(std::move(replay)),
          column_(column),
          first_(start.value),
          rate_hz_(start.rate_hz),
          range_(range) {}
    [[nodiscard]] std::optional<double> samples_per_second() const override { return rate_hz_; }

    std::uint8_t sample_at(machine::MachineTime t) override {
        replay_->advance(t);
        return code_of_volts(replay_->value(column_).value_or(first_), range_.low, range_.high);
    }

  private:
    std::shared_ptr<CsvReplay> replay_;
    std::size_t column_;
    double first_;
    std::optional<double> rate_hz_;
    ValueSpan range_;
};

// The column's start, read from the top in a pass of its own: the rows before it are checked on
// the way.
std::optional<ColumnStart> column_start(const CsvReplay& replay, std::size_t column,
                                        std::string* error) {
    CsvCursor cursor(replay.path(), replay.rate_hz());
    if (!cursor.open(error)) {
        return std::nullopt;
    }
    CsvLayout::Row row;
    std::optional<ColumnStart> start;
    std::int64_t first_ps = 0;
    for (;;) {
        switch (cursor.next(row, error)) {
            case CsvCursor::Next::row:
                if (!row.present.test(column)) {
                    continue;
                }
                if (start) {
                    if (row.time_ps > first_ps) {
                        start->rate_hz = 1e12 / static_cast<double>(row.time_ps - first_ps);
                    }
                    return start;
                }
                start = ColumnStart{row.values[column], std::nullopt};
                first_ps = row.time_ps;
                continue;
            case CsvCursor::Next::end:
                if (start) {
                    return start;
                }
                *error = "recording \"" + replay.path() + "\" has no rows for " +
                         (replay.layout().rows_by_input() ? "input #" : "column #") +
                         std::to_string(column);
                return std::nullopt;
            case CsvCursor::Next::bad:
                return std::nullopt;
        }
    }
}

std::mutex replays_lock;
std::map<std::string, std::weak_ptr<CsvReplay>>& open_replays() {
    static std::map<std::string, std::weak_ptr<CsvReplay>> replays;
    return replays;
}

}  // namespace

std::shared_ptr<machine::SampleFeed> open_csv_replay(const SourceWords& words, std::string* error) {
    std::error_code status_error;
    if (!std::filesystem::is_regular_file(words.path, status_error)) {
        *error = "recording \"" + words.path + "\" is not a readable file";
        return nullptr;
    }
    const std::string key = std::filesystem::weakly_canonical(words.path, status_error).string();
    const std::lock_guard<std::mutex> hold(replays_lock);
    std::shared_ptr<CsvReplay> replay = open_replays()[key].lock();
    if (replay && words.rate_hz && replay->rate_hz() != words.rate_hz) {
        *error = "file:" + words.path + " is read once, at the rate its first input gives";
        return nullptr;
    }
    if (!replay) {
        replay = std::make_shared<CsvReplay>(words.path, words.rate_hz);
        if (!replay->open(error)) {
            return nullptr;
        }
        open_replays()[key] = replay;
    }
    std::string reason;
    const std::optional<std::size_t> column =
        replay->layout().find_column({words.channel, words.channel_name}, &reason);
    if (!column) {
        *error = "recording \"" + words.path + "\": " + reason;
        return nullptr;
    }
    const std::optional<ColumnStart> start = column_start(*replay, *column, error);
    if (!start) {
        return nullptr;
    }
    const ValueSpan range = words.description.range.value_or(
        replay->layout().column_is_code(*column) ? ValueSpan{0, 255} : ValueSpan{});
    return std::make_shared<CsvColumnFeed>(std::move(replay), *column, *start, range);
}

}  // namespace host
