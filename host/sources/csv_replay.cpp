#include "host/sources/csv_replay.h"

#include <limits>
#include <mutex>

#include "host/common/aliasing.h"
#include "host/common/input_scale.h"
#include "host/common/messages.h"
#include "host/common/words.h"
#include "host/sources/csv_rows.h"

namespace host {

namespace {

// The recorder rounds its times to the microsecond: a row stamped up to half of one later than a
// conversion is that conversion's.
constexpr std::int64_t kHalfMicrosecondPs = 500'000;

// One file, read once as machine time passes, for every input that names it: its rows parsed
// ahead of the machine by a thread of their own (host/sources/csv_rows.h).
class CsvReplay {
  public:
    CsvReplay(std::shared_ptr<const RecordingFile> file, std::optional<double> rate_hz)
        : file_(std::move(file)),
          rate_hz_(rate_hz),
          cursor_(std::make_unique<CsvCursor>(file_, rate_hz)),
          layout_(rate_hz) {}

    // Reads the header and the first row.
    bool open(std::string* error) {
        if (!cursor_->open(error)) {
            return false;
        }
        layout_ = cursor_->layout();
        CsvLayout::Row row;
        switch (cursor_->next(row, error)) {
            case CsvCursor::Next::row:
                next_ = row;
                break;
            case CsvCursor::Next::end:
                done_ = true;
                break;
            case CsvCursor::Next::bad:
                return false;
        }
        // Read on ahead from here, so that the rows are ready before the run wants them.
        ahead_ = std::make_unique<CsvReadAhead>(std::move(cursor_));
        if (next_ && next_->time_ps < 0) {
            // The earliest time a row can hold has no negative: a picosecond less does.
            shift_ps_ = next_->time_ps == std::numeric_limits<std::int64_t>::min()
                            ? std::numeric_limits<std::int64_t>::max()
                            : -next_->time_ps;
        }
        return true;
    }
    [[nodiscard]] const CsvLayout& layout() const { return layout_; }
    [[nodiscard]] std::optional<double> rate_hz() const { return rate_hz_; }
    [[nodiscard]] const std::shared_ptr<const RecordingFile>& file() const { return file_; }

    // The rows whose time has come, as far as they are read.
    void advance(machine::MachineTime t) {
        const std::int64_t until =
            machine::picoseconds_since_power_on(t) + kHalfMicrosecondPs - shift_ps_;
        for (;;) {
            if (!next_ && (done_ || !fetch())) {
                return;
            }
            if (next_->time_ps > until) {
                return;
            }
            for (std::size_t c = 0; c < next_->present.size(); ++c) {
                if (next_->present.test(c)) {
                    values_[c] = next_->values[c];
                }
            }
            seen_ |= next_->present;
            next_.reset();
        }
    }
    [[nodiscard]] std::optional<double> value(std::size_t column) const {
        return seen_.test(column) ? std::optional<double>(values_[column]) : std::nullopt;
    }

  private:
    // The next row when it is read; false, the inputs holding their codes, when it is not yet
    // (a run that keeps to the wall clock) or the file is done.
    bool fetch() {
        CsvLayout::Row row;
        std::string error;
        switch (ahead_->take(row, !replays_hold_for_the_disk(), &error)) {
            case CsvReadAhead::Take::row:
                next_ = row;
                return true;
            case CsvReadAhead::Take::not_yet:
                return false;
            case CsvReadAhead::Take::bad:
                tell(error + "; the inputs it feeds hold their codes");
                [[fallthrough]];
            case CsvReadAhead::Take::end:
                done_ = true;
                return false;
        }
        return false;
    }

    std::shared_ptr<const RecordingFile> file_;
    std::optional<double> rate_hz_;
    std::unique_ptr<CsvCursor> cursor_;  // until the header and the first row are read
    CsvLayout layout_;                   // as the header gives it
    std::unique_ptr<CsvReadAhead> ahead_;
    std::optional<CsvLayout::Row> next_;
    bool done_ = false;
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
    CsvCursor cursor(replay.file(), replay.rate_hz());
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
                *error = "recording \"" + replay.file()->path() + "\" has no rows for " +
                         (replay.layout().rows_by_input() ? "input #" : "column #") +
                         std::to_string(column);
                return std::nullopt;
            case CsvCursor::Next::bad:
                return std::nullopt;
        }
    }
}

ReaderRegistry<CsvReplay>& open_replays() {
    static ReaderRegistry<CsvReplay> replays;
    return replays;
}

}  // namespace

std::shared_ptr<machine::SampleFeed> open_csv_replay(const SourceWords& words, std::string* error) {
    const std::string key = recording_key(words.path);
    ReaderRegistry<CsvReplay>& replays = open_replays();
    const std::unique_lock<std::mutex> hold = replays.lock();
    std::shared_ptr<CsvReplay> replay = replays.find(key, [](const CsvReplay&) { return true; });
    if (replay && words.rate_hz && replay->rate_hz() != words.rate_hz) {
        *error = "file:" + words.path + " is read once, at the rate its first input gives";
        return nullptr;
    }
    if (!replay) {
        std::optional<RecordingFile> file = RecordingFile::open(words.path, error);
        if (!file) {
            return nullptr;
        }
        replay = std::make_shared<CsvReplay>(
            std::make_shared<const RecordingFile>(std::move(*file)), words.rate_hz);
        if (!replay->open(error)) {
            return nullptr;
        }
        replays.add(key, replay);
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
