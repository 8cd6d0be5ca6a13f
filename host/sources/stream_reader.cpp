// pipe:PATH and -: every input that names a stream takes its own column of the one reader's rows
// (host/sources/shared_stream.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

#include "host/common/aliasing.h"
#include "host/common/input_scale.h"
#include "host/common/messages.h"
#include "host/common/notices.h"
#include "host/common/words.h"
#include "host/sources/shared_stream.h"
#include "host/sources/stream_reader.h"

namespace host {

namespace {

constexpr std::uint8_t kIdleCode = kStreamIdleCode;

// What one input takes from a shared stream.
class StreamColumn final : public RatedFeed, public StreamInput {
  public:
    // The stream is given the bare address of this object. That is why copying is deleted, and why
    // the destructor takes the address back while stream_ is still held.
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

    // The shared rows are moved on to `t` before this input's column is looked up; code() alone
    // reads whatever row is current.
    std::uint8_t sample_at(machine::MachineTime t) override {
        stream_->advance(t);
        return code();
    }
    // The input holds the idle code until its column is known. Afterwards a row without a value in
    // this column changes nothing, and the last code is given again.
    std::uint8_t code() override {
        if (!column_ && !find_column()) {
            return kIdleCode;
        }
        const std::optional<float> value = column_ ? stream_->value(*column_) : std::nullopt;
        if (value) {
            // The input's own range= goes first. Without it, raw samples and columns that hold
            // codes span 0..255, so that they keep their numbers, and other values are scaled over
            // ValueSpan's default.
            const ValueSpan span = range_.value_or(is_code_ ? ValueSpan{0, 255} : ValueSpan{});
            last_ = code_of_volts(*value, span.low, span.high);
        }
        return last_;
    }
    [[nodiscard]] const std::string& text() const override { return text_; }
    [[nodiscard]] std::optional<double> samples_per_second() const override {
        return stream_->row_rate();
    }

  private:
    // The column, once the stream's form is known; a column it lacks is told once.
    bool find_column() {
        // A refusal is final. Without this test the search and its notice would be repeated with
        // every sample.
        if (refused_) {
            return false;
        }
        std::string error;
        if (stream_->raw()) {
            // No channel and #0 both mean the single raw channel; #1 or any name is refused.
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
        tell_notice(text_, text_ + ": " + error + "; the input holds " + std::to_string(kIdleCode));
        return false;
    }

    std::shared_ptr<SharedStream> stream_;
    std::string text_;
    ColumnChoice choice_;
    std::optional<ValueSpan> range_;
    // Empty until find_column succeeds, then fixed for the life of the input, together with
    // is_code_.
    std::optional<std::size_t> column_;
    bool is_code_ = false;
    bool refused_ = false;
    std::uint8_t last_ = kIdleCode;
};

// The streams open now, by what names them: each is read once, however many inputs take it.
std::mutex streams_lock;
// The entries are weak, so the map keeps no stream open: when the last input lets go of one,
// lock() gives null and the next input to name it starts a new reader.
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
    // Opening a directory for reading alone would succeed, so it has to be refused before the
    // open.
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
    // The key is the resolved path, so "p", "./p" and a symbolic link to it find the same reader.
    // Two readers on one FIFO would each get only some of its bytes.
    const std::string name =
        words.kind == SourceWords::Kind::standard_input
            ? std::string("-")
            : "pipe:" + std::filesystem::weakly_canonical(words.path, ignored).string();
    // Held from the lookup until the new stream is entered, so two inputs opened at once cannot
    // both start a reader.
    const std::lock_guard<std::mutex> hold(streams_lock);
    std::shared_ptr<SharedStream> stream = open_streams()[name].lock();
    // Only a rate that is given and differs is refused. After "pipe:p:8000" a plain "pipe:p" joins
    // at 8000 Hz, while "pipe:p:1000" fails. If the plain one comes first, the stream runs at 1000
    // Hz and a later 8000 fails.
    if (stream && words.rate_hz && *words.rate_hz != stream->rate_hz()) {
        *error = name + " is read once, at the rate its first input gives: " +
                 format_number(stream->rate_hz()) + " Hz";
        return nullptr;
    }
    if (!stream) {
        // Messages show the path as it was written, not the resolved one used as the key.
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
