// pipe:PATH and -: one reader thread per stream turns its bytes into rows as they come, and every
// input that names the stream takes its own column of the same rows, played by one clock.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "host/common/aliasing.h"
#include "host/common/input_scale.h"
#include "host/common/messages.h"
#include "host/common/words.h"
#include "host/sources/csv_layout.h"
#include "host/sources/line_assembler.h"
#include "host/sources/live_sources.h"
#include "host/sources/sample_stream.h"
#include "host/sources/timed_ring.h"

namespace host {

namespace {

constexpr std::size_t kRowCapacity = 1U << 14;
constexpr int kPollMilliseconds = 50;
constexpr std::size_t kFormBytes = 256;  // a stream with no line end in these is raw bytes
constexpr std::uint8_t kIdleCode = 128;

struct StreamRow {
    std::int64_t time_ps = 0;
    std::bitset<CsvLayout::kMaxColumns> present;
    std::array<float, CsvLayout::kMaxColumns> values{};
};

class StreamColumn;

// One stream, read once.
class SharedStream {
  public:
    SharedStream(int fd, bool owns_fd, std::string name, double rate_hz)
        : fd_(fd),
          owns_fd_(owns_fd),
          name_(std::move(name)),
          rate_hz_(rate_hz),
          layout_(rate_hz),
          ring_({}, kRowCapacity) {
        thread_ = std::thread([this] { run(); });
    }
    ~SharedStream() {
        stop_.store(true);
        thread_.join();
        if (owns_fd_) {
            ::close(fd_);
        }
    }
    SharedStream(const SharedStream&) = delete;
    SharedStream& operator=(const SharedStream&) = delete;

    [[nodiscard]] const std::string& name() const { return name_; }
    [[nodiscard]] double rate_hz() const { return rate_hz_; }
    // Rows a second, from the first two rows' times; nullopt before.
    [[nodiscard]] std::optional<double> row_rate() const {
        const double rate = row_rate_.load(std::memory_order_relaxed);
        return rate > 0 ? std::optional<double>(rate) : std::nullopt;
    }

    // --- the machine's thread ---
    void join(StreamColumn* column) { columns_.push_back(column); }
    void leave(StreamColumn* column) { std::erase(columns_, column); }
    void advance(machine::MachineTime t);
    // The layout once the stream's form is known: nullptr before, and for raw bytes.
    [[nodiscard]] const CsvLayout* layout() const {
        return form_.load(std::memory_order_acquire) == Form::csv ? &layout_ : nullptr;
    }
    [[nodiscard]] bool raw() const { return form_.load(std::memory_order_acquire) == Form::raw; }
    [[nodiscard]] std::optional<float> value(std::size_t column) const {
        return seen_.test(column) ? std::optional<float>(values_[column]) : std::nullopt;
    }

  private:
    // csv_preamble: CSV, its header not read yet; csv: the layout is the machine's to read too.
    enum class Form : std::uint8_t { undecided, raw, csv_preamble, csv };

    void run();
    bool take(std::string_view bytes, std::string& why);
    bool take_line(std::string_view line, std::string& why);
    void push(const StreamRow& row);
    void tell_end(const std::string& why);

    int fd_;
    bool owns_fd_;
    std::string name_;
    double rate_hz_;
    // The reader's.
    std::string first_bytes_;
    LineAssembler lines_;
    CsvLayout layout_;  // the machine reads it once form_ says csv
    std::uint64_t raw_count_ = 0;
    std::uint64_t rows_pushed_ = 0;
    std::int64_t first_row_ps_ = 0;
    std::atomic<double> row_rate_{0.0};
    std::atomic<Form> form_{Form::undecided};
    TimedRing<StreamRow> ring_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    // The machine's.
    std::vector<StreamColumn*> columns_;
    std::bitset<CsvLayout::kMaxColumns> seen_;
    std::array<float, CsvLayout::kMaxColumns> values_{};
};

// What one input takes from a shared stream.
class StreamColumn final : public RatedFeed {
  public:
    StreamColumn(std::shared_ptr<SharedStream> stream, const SourceWords& words)
        : stream_(std::move(stream)),
          text_(canonical_text(words)),
          choice_{words.channel, words.channel_name},
          range_(words.description.range) {
        stream_->join(this);
    }
    ~StreamColumn() override { stream_->leave(this); }
    StreamColumn(const StreamColumn&) = delete;
    StreamColumn& operator=(const StreamColumn&) = delete;

    std::uint8_t sample_at(machine::MachineTime t) override {
        stream_->advance(t);
        return code();
    }
    [[nodiscard]] std::uint8_t code() {
        if (!column_ && !find_column()) {
            return kIdleCode;
        }
        const std::optional<float> value = column_ ? stream_->value(*column_) : std::nullopt;
        if (value) {
            const ValueSpan span = range_.value_or(is_code_ ? ValueSpan{0, 255} : ValueSpan{});
            last_ = code_of_volts(*value, span.low, span.high);
        }
        return last_;
    }
    [[nodiscard]] const std::string& text() const { return text_; }
    [[nodiscard]] std::optional<double> samples_per_second() const override {
        return stream_->row_rate();
    }

  private:
    // The column, once the stream's form is known; a column it lacks is told once.
    bool find_column() {
        if (refused_) {
            return false;
        }
        std::string error;
        if (stream_->raw()) {
            if (choice_.number.value_or(0) == 0 && choice_.name.empty()) {
                column_ = 0;
                is_code_ = true;
                return true;
            }
            error = "raw 8-bit samples have one channel, #0";
        } else if (const CsvLayout* layout = stream_->layout()) {
            column_ = layout->find_column(choice_, &error);
            if (column_) {
                is_code_ = layout->column_is_code(*column_);
                return true;
            }
        } else {
            return false;  // not decided yet
        }
        refused_ = true;
        tell(text_ + ": " + error + "; the input holds " + std::to_string(kIdleCode));
        return false;
    }

    std::shared_ptr<SharedStream> stream_;
    std::string text_;
    ColumnChoice choice_;
    std::optional<ValueSpan> range_;
    std::optional<std::size_t> column_;
    bool is_code_ = false;
    bool refused_ = false;
    std::uint8_t last_ = kIdleCode;
};

void SharedStream::advance(machine::MachineTime t) {
    ring_.play(t, [this](const StreamRow& row) {
        for (std::size_t c = 0; c < row.present.size(); ++c) {
            if (row.present.test(c)) {
                values_[c] = row.values[c];
            }
        }
        seen_ |= row.present;
    });
    if (std::optional<std::string> why = ring_.take_end()) {
        tell_end(*why);
    }
}

void SharedStream::tell_end(const std::string& why) {
    if (columns_.size() == 1) {
        tell(columns_[0]->text() + ": " + why + "; the input holds its last code, " +
             std::to_string(columns_[0]->code()));
        return;
    }
    std::string codes;
    for (StreamColumn* column : columns_) {
        codes +=
            (codes.empty() ? " " : ", ") + column->text() + " " + std::to_string(column->code());
    }
    tell(name_ + ": " + why + "; the inputs hold their last codes:" + codes);
}

void SharedStream::run() {
    std::string why = "the writer closed it";
    char buffer[4096];
    while (!stop_.load()) {
        pollfd wanted{fd_, POLLIN, 0};
        if (::poll(&wanted, 1, kPollMilliseconds) <= 0) {
            continue;
        }
        const ssize_t got = ::read(fd_, buffer, sizeof buffer);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
            why = got == 0 ? why : std::string("it cannot be read: ") + std::strerror(errno);
            break;
        }
        if (got > 0 && !take(std::string_view(buffer, static_cast<std::size_t>(got)), why)) {
            break;
        }
    }
    if (form_.load() == Form::undecided && !first_bytes_.empty()) {
        // A short stream with no line end: raw samples.
        std::string rest;
        rest.swap(first_bytes_);
        form_.store(Form::raw, std::memory_order_release);
        take(rest, why);
    } else if (form_.load() != Form::raw && !lines_.unfinished().empty()) {
        const std::string last(lines_.unfinished());
        take_line(last, why);
    }
    if (!stop_.load()) {
        ring_.end(why);
    }
}

// False, with the reason, when the stream stops making sense.
bool SharedStream::take(std::string_view bytes, std::string& why) {
    if (form_.load(std::memory_order_relaxed) == Form::undecided) {
        first_bytes_.append(bytes);
        const std::size_t newline = first_bytes_.find('\n');
        if (newline == std::string::npos && first_bytes_.size() < kFormBytes) {
            return true;
        }
        const bool csv = looks_like_csv_start(std::string_view(first_bytes_).substr(0, newline));
        std::string first;
        first.swap(first_bytes_);
        if (!csv) {
            form_.store(Form::raw, std::memory_order_release);
            return take(first, why);
        }
        form_.store(Form::csv_preamble, std::memory_order_relaxed);
        return take(first, why);
    }
    if (form_.load(std::memory_order_relaxed) == Form::raw) {
        for (const char c : bytes) {
            StreamRow row;
            row.time_ps =
                static_cast<std::int64_t>(static_cast<double>(raw_count_++) * 1e12 / rate_hz_);
            row.present.set(0);
            row.values[0] = static_cast<float>(static_cast<unsigned char>(c));
            push(row);
        }
        return true;
    }
    bool ok = true;
    lines_.take(bytes, [&](std::string_view line) { ok = ok && take_line(line, why); });
    if (lines_.take_cut_notice()) {
        tell(name_ + ": a line longer than " + std::to_string(LineAssembler::kMaxLineBytes) +
             " bytes is passed over");
    }
    return ok;
}

bool SharedStream::take_line(std::string_view line, std::string& why) {
    std::string error;
    if (!layout_.has_header()) {
        switch (layout_.read_preamble_line(line, &error)) {
            case CsvLayout::Step::more:
                return true;
            case CsvLayout::Step::header:
                form_.store(Form::csv, std::memory_order_release);
                return true;
            case CsvLayout::Step::bad:
                why = "its CSV: " + error;
                return false;
        }
    }
    CsvLayout::Row row;
    switch (layout_.read_row(line, row, &error)) {
        case CsvLayout::Outcome::blank:
            return true;
        case CsvLayout::Outcome::bad:
            why = "a CSV line does not read: " + error;
            return false;
        case CsvLayout::Outcome::row:
            break;
    }
    StreamRow stream_row;
    stream_row.time_ps = row.time_ps;
    stream_row.present = row.present;
    for (std::size_t c = 0; c < row.values.size(); ++c) {
        stream_row.values[c] = static_cast<float>(row.values[c]);
    }
    push(stream_row);
    return true;
}

// A full ring waits for the board to play rows: a pipe's writer is held back, not dropped.
void SharedStream::push(const StreamRow& row) {
    if (rows_pushed_ == 0) {
        first_row_ps_ = row.time_ps;
    } else if (rows_pushed_ == 1 && row.time_ps > first_row_ps_) {
        row_rate_.store(1e12 / static_cast<double>(row.time_ps - first_row_ps_),
                        std::memory_order_relaxed);
    }
    ++rows_pushed_;
    while (!ring_.push(row) && !stop_.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The streams open now, by what names them: each is read once, however many inputs take it.
std::mutex streams_lock;
std::map<std::string, std::weak_ptr<SharedStream>>& open_streams() {
    static std::map<std::string, std::weak_ptr<SharedStream>> streams;
    return streams;
}

std::shared_ptr<SharedStream> start_stream(const SourceWords& words, const std::string& name,
                                           std::string* error) {
    const double rate = words.rate_hz.value_or(1000.0);
    if (words.kind == SourceWords::Kind::standard_input) {
        return std::make_shared<SharedStream>(STDIN_FILENO, false, name, rate);
    }
    struct stat status {};
    if (::stat(words.path.c_str(), &status) != 0) {
        *error = "pipe \"" + words.path + "\": " + std::strerror(errno);
        return nullptr;
    }
    if (S_ISDIR(status.st_mode)) {
        *error = "pipe \"" + words.path + "\" is a directory";
        return nullptr;
    }
    // Without O_NONBLOCK a FIFO would wait here for its writer.
    const int fd = ::open(words.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = "pipe \"" + words.path + "\" cannot be opened: " + std::strerror(errno);
        return nullptr;
    }
    return std::make_shared<SharedStream>(fd, true, name, rate);
}

}  // namespace

std::shared_ptr<machine::SampleFeed> open_stream(const SourceWords& words, std::string* error) {
    std::error_code ignored;
    const std::string name =
        words.kind == SourceWords::Kind::standard_input
            ? std::string("-")
            : "pipe:" + std::filesystem::weakly_canonical(words.path, ignored).string();
    const std::lock_guard<std::mutex> hold(streams_lock);
    std::shared_ptr<SharedStream> stream = open_streams()[name].lock();
    if (stream && words.rate_hz && *words.rate_hz != stream->rate_hz()) {
        *error = name + " is read once, at the rate its first input gives: " +
                 format_number(stream->rate_hz()) + " Hz";
        return nullptr;
    }
    if (!stream) {
        const std::string shown = words.kind == SourceWords::Kind::standard_input
                                      ? std::string("-")
                                      : "pipe:" + words.path;
        stream = start_stream(words, shown, error);
        if (!stream) {
            return nullptr;
        }
        open_streams()[name] = stream;
    }
    return std::make_shared<StreamColumn>(std::move(stream), words);
}

}  // namespace host
