// pipe:PATH and -: a reader thread turns the bytes into samples as they come.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "host/sources/csv_samples.h"
#include "host/sources/live_sources.h"
#include "host/sources/sample_stream.h"

namespace host {

namespace {

// 65536 samples, about 65 seconds at the default 1000 Hz.
constexpr std::size_t kStreamCapacity = 1U << 16;
// The longest a wait for data lasts before stop_ is looked at again, and so about what the
// destructor may wait for an idle stream.
constexpr int kPollMilliseconds = 50;

class StreamReader final : public machine::SampleFeed {
  public:
    StreamReader(int fd, bool owns_fd, const SourceWords& words)
        : fd_(fd),
          owns_fd_(owns_fd),
          channel_(words.channel),
          rate_hz_(words.rate_hz.value_or(1000.0)),
          stream_(canonical_text(words), {}, kStreamCapacity, 128) {
        // Started in the body, when all the members run() uses have been built.
        thread_ = std::thread([this] { run(); });
    }
    // The order matters: the thread has to be gone before the descriptor is closed, or it could
    // poll and read a number the system has meanwhile given to another file. Standard input is not
    // owned and stays open.
    ~StreamReader() override {
        stop_.store(true);
        thread_.join();
        if (owns_fd_) {
            ::close(fd_);
        }
    }
    StreamReader(const StreamReader&) = delete;
    StreamReader& operator=(const StreamReader&) = delete;

    // Called from the board's side while the reader thread pushes; stream_ is where the two meet.
    std::uint8_t sample_at(machine::MachineTime t) override { return stream_.sample_at(t); }

  private:
    // The thread's body: it waits for bytes, hands them to take(), and on the way out gives the
    // stream the reason it ended.
    void run() {
        std::string why = "the writer closed it";
        char buffer[4096];
        while (!stop_.load()) {
            pollfd wanted{fd_, POLLIN, 0};
            const int ready = ::poll(&wanted, 1, kPollMilliseconds);
            // A timeout or an interrupted wait: nothing to read, but stop_ is tested again.
            if (ready <= 0) {
                continue;
            }
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            // Zero bytes is the end of the stream and keeps the reason set at the top. EAGAIN and
            // EINTR pass with time and lead back to the poll; other errors end the reading.
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
                why = got == 0 ? why : std::string("it cannot be read: ") + std::strerror(errno);
                break;
            }
            if (got > 0 && !take(std::string_view(buffer, static_cast<std::size_t>(got)), why)) {
                break;
            }
        }
        // Fewer than 256 bytes came and none was a newline, so take() still holds them back. With
        // the form now decided they go through as samples: "abc" becomes the codes 97, 98 and 99.
        if (!form_decided_ && !pending_.empty()) {
            // A short stream with no line end: raw samples.
            form_decided_ = true;
            std::string rest;
            rest.swap(pending_);
            take(rest, why);
        }
        // A stop asked for by the destructor is no end of the stream, so none is reported.
        if (!stop_.load()) {
            stream_.end(why);
        }
    }

    // False, with the reason, when the stream stops making sense.
    bool take(std::string_view bytes, std::string& why) {
        // The form is decided once, from the first line. Bytes are held back until a newline comes
        // or 256 have gathered, since raw samples may never contain a newline.
        if (!form_decided_) {
            pending_.append(bytes);
            const std::size_t newline = pending_.find('\n');
            if (newline == std::string::npos && pending_.size() < 256) {
                return true;
            }
            form_decided_ = true;
            // From here `bytes` is a view of everything held back, so the raw loop also plays the
            // first bytes. pending_ may be cleared only after that loop.
            bytes = pending_;
            if (looks_like_csv_header(std::string_view(pending_).substr(0, newline))) {
                std::string error;
                csv_ = CsvSamples::from_header(pending_.substr(0, newline), channel_, rate_hz_,
                                               false, &error);
                if (!csv_) {
                    why = "its CSV " + error;
                    return false;
                }
                // What came behind the header in the same read is the start of the data lines.
                line_ = pending_.substr(newline + 1);
                pending_.clear();
                return take_lines(why);
            }
            if (channel_.value_or(0) != 0) {
                why = "raw 8-bit samples have one channel, #0";
                return false;
            }
        }
        if (csv_) {
            // A read can end in the middle of a line; line_ joins the pieces.
            line_.append(bytes);
            return take_lines(why);
        }
        for (const char c : bytes) {
            // Picoseconds worked out from the running count, not by adding up a step, so rounding
            // does not build up: at 3 Hz sample 1 is at 333333333333 and sample 3 at exactly
            // 1000000000000.
            const auto time =
                static_cast<std::int64_t>(static_cast<double>(count_++) * 1e12 / rate_hz_);
            push({time, static_cast<std::uint8_t>(c)});
        }
        pending_.clear();
        return true;
    }

    // Takes the complete lines only. Of "0,1\n0.1,2\n0.2" the first two are read and "0.2" stays
    // in line_ for the next bytes.
    bool take_lines(std::string& why) {
        std::size_t start = 0;
        for (std::size_t end = line_.find('\n'); end != std::string::npos;
             end = line_.find('\n', start)) {
            const std::string_view line = std::string_view(line_).substr(start, end - start);
            start = end + 1;
            CsvSamples::Row row;
            std::string error;
            const CsvSamples::Outcome outcome =
                line.find_first_not_of(" \t\r") == std::string_view::npos
                    ? CsvSamples::Outcome::other_input
                    : csv_->read_row(line, row, &error);
            if (outcome == CsvSamples::Outcome::bad) {
                why = "a CSV line does not read: " + error;
                return false;
            }
            if (outcome == CsvSamples::Outcome::sample) {
                push({row.time_ps, row.code});
            }
        }
        line_.erase(0, start);
        return true;
    }

    // A full ring waits for the board to play samples: a pipe's writer is held back, not dropped.
    void push(SampleStream::Sample sample) {
        // The test of stop_ lets the destructor's join finish when the ring is full and nobody
        // plays any more; the sample is then dropped.
        while (!stream_.push(sample) && !stop_.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    int fd_;
    bool owns_fd_;
    std::optional<unsigned> channel_;
    double rate_hz_;
    SampleStream stream_;
    // The destructor sets it and the thread polls it. The form, the text held back and the count
    // below belong to the reader thread alone.
    std::atomic<bool> stop_{false};
    bool form_decided_ = false;
    std::string pending_;
    std::string line_;
    std::optional<CsvSamples> csv_;
    std::uint64_t count_ = 0;
    std::thread thread_;
};

}  // namespace

std::shared_ptr<machine::SampleFeed> open_stream(const SourceWords& words, std::string* error) {
    if (words.kind == SourceWords::Kind::standard_input) {
        return std::make_shared<StreamReader>(STDIN_FILENO, false, words);
    }
    struct stat status {};
    if (::stat(words.path.c_str(), &status) != 0) {
        *error = "pipe \"" + words.path + "\": " + std::strerror(errno);
        return nullptr;
    }
    // A directory would open for reading without complaint, so it is told apart first.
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
    // The descriptor passes to the reader, whose destructor closes it.
    return std::make_shared<StreamReader>(fd, true, words);
}

}  // namespace host
