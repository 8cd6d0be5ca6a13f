/*
 * Turns a descriptor's bytes into timed rows on a reader thread and plays them on the machine's
 * thread. The reader polls, settles whether the bytes are raw samples or CSV, and pushes rows into
 * a bounded ring; advance() takes them out and keeps each column's last value. Only the ring and
 * the atomics are used by both threads at once: the layout is published by the release store of
 * form_, after which the reader no longer changes its header.
 */
#include "host/sources/shared_stream.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/common/messages.h"
#include "host/common/notices.h"

namespace host {

namespace {

constexpr std::size_t kRowCapacity = 1U << 14;
// Also bounds how long an idle reader takes to notice stop_, and so how long the destructor waits.
constexpr int kPollMilliseconds = 50;
constexpr std::size_t kFormBytes = 256;  // a stream with no line end in these is raw bytes

}  // namespace

SharedStream::SharedStream(int fd, bool owns_fd, std::string name, double rate_hz)
    : fd_(fd),
      owns_fd_(owns_fd),
      name_(std::move(name)),
      rate_hz_(rate_hz),
      layout_(rate_hz),
      ring_({}, kRowCapacity) {
    // Started in the body, once every member is built, since run() uses them at once.
    thread_ = std::thread([this] { run(); });
}

SharedStream::~SharedStream() {
    // The order matters: the flag lets both the poll loop and a push waiting on a full ring
    // finish, and the descriptor is closed only after the reader has stopped using it.
    stop_.store(true);
    thread_.join();
    if (owns_fd_) {
        ::close(fd_);
    }
}

void SharedStream::advance(machine::MachineTime t) {
    ring_.play(t, [this](const StreamRow& row) {
        // A column missing from a row keeps its earlier value, and seen_ only gains bits, so
        // value() stays set once a column has had a sample.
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
        tell_notice(columns_[0]->text(), columns_[0]->text() + ": " + why +
                                             "; the input holds its last code, " +
                                             std::to_string(columns_[0]->code()));
        return;
    }
    std::string codes;
    for (StreamInput* column : columns_) {
        codes +=
            (codes.empty() ? " " : ", ") + column->text() + " " + std::to_string(column->code());
    }
    tell_notice(name_, name_ + ": " + why + "; the inputs hold their last codes:" + codes);
}

void SharedStream::run() {
    std::string why = "the writer closed it";
    char buffer[4096];
    while (!stop_.load()) {
        pollfd wanted{fd_, POLLIN, 0};
        // A timeout or a failed poll only leads back to the check of stop_.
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
    // The stream is over, so what was held back is settled now: undecided bytes become raw
    // samples, and a last CSV line without a line end is still read.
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
    // An end is told only when the stream itself ended or failed, not when the destructor stopped
    // the reader.
    if (!stop_.load()) {
        ring_.end(why);
    }
}

// False, with the reason, when the stream stops making sense.
bool SharedStream::take(std::string_view bytes, std::string& why) {
    // Bytes are gathered until a line end or 256 bytes allow a decision. Then the whole gathered
    // text goes through take() again under the new form, so nothing is lost; the swap empties
    // first_bytes_ beforehand.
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
            // Worked out from the count, not by adding steps, so rounding does not build up: at
            // 1000 Hz byte 3 falls at 3000000000 ps.
            row.time_ps =
                static_cast<std::int64_t>(static_cast<double>(raw_count_++) * 1e12 / rate_hz_);
            row.present.set(0);
            // Through unsigned char, so byte 0xFF is 255 and not -1 where char is signed.
            row.values[0] = static_cast<float>(static_cast<unsigned char>(c));
            push(row);
        }
        return true;
    }
    bool ok = true;
    // After the first line that fails, `ok` keeps the later ones from being read, so `why` holds
    // the first reason.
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
                // The release store pairs with the acquire in layout(): a machine thread that sees
                // csv also sees the finished header.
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
    // Rows 1000000000 ps apart give 1000 rows a second. If the second row is not later than the
    // first, the rate stays 0 and row_rate() gives nullopt.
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

}  // namespace host
