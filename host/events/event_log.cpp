/*
 * Formats events as JSON lines and has a thread of its own write them. add() puts a line into
 * pending_ and wakes write_lines(), which takes the whole buffer under mutex_ and writes it with
 * the lock released. mutex_ guards what add(), the readers and the writer share; file_size_
 * belongs to the writer once its thread runs. finish() lets the thread empty the buffer, joins it
 * and then closes the file. A log made by the default constructor has neither thread nor file and
 * keeps the recent lines only.
 */
#include "host/events/event_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/outputs/output_file.h"
#include "host/outputs/output_paths.h"

namespace host {

namespace {

// Lines waiting for the writer beyond this are dropped (and counted) rather than held without
// bound while a disk stalls.
constexpr std::size_t kMaxPendingBytes = 16 * 1024 * 1024;

}  // namespace

// An indent of -1 puts the object on one line, and JSON escapes line breaks inside strings, so an
// event cannot spread over two lines. The block layout relies on this.
std::string event_line(machine::MachineTime at, std::string_view event,
                       const nlohmann::ordered_json& fields) {
    nlohmann::ordered_json line;
    line["t"] = static_cast<double>(machine::picoseconds_since_power_on(at)) / 1e12;
    line["event"] = event;
    for (const auto& [key, value] : fields.items()) {
        // A field named "t" or "event" would replace the value set above, so callers must not use
        // these keys.
        line[key] = value;
    }
    // Text from the user (a mark) that is not UTF-8 is kept with U+FFFD in its place.
    return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::size_t lay_out_in_blocks(std::uint64_t file_size, std::string& batch) {
    std::string laid;
    laid.reserve(batch.size() + kEventLogBlock);
    std::uint64_t start = file_size;
    std::size_t file_pad = 0;
    for (std::size_t from = 0; from < batch.size();) {
        const std::size_t newline = batch.find('\n', from);
        // A last piece without a newline is taken as a line that ends with the batch.
        const std::size_t end = newline == std::string::npos ? batch.size() : newline + 1;
        const std::size_t size = end - from;
        // `start` plus what is laid out so far is the file offset of this line, and `into` its
        // place within the block.
        const std::uint64_t into = (start + laid.size()) % kEventLogBlock;
        // With 4000 bytes in the file, a 200-byte line would end at 4200, past 4096, so 96 spaces
        // go before it. A line at a block's start needs none, and one longer than a block would
        // cross an end wherever it began.
        if (into != 0 && into + size > kEventLogBlock && size <= kEventLogBlock) {
            const std::size_t pad = kEventLogBlock - static_cast<std::size_t>(into);
            // Nothing is laid out yet, so the line to pad is already in the file. The caller has
            // to do that, and the batch is laid out as if it were done.
            if (laid.empty()) {
                file_pad = pad;
                start += pad;
            } else {
                // The spaces go in front of the previous line's newline, which becomes the last
                // byte of the block.
                laid.insert(laid.size() - 1, pad, ' ');
            }
        }
        laid.append(batch, from, size);
        from = end;
    }
    batch.swap(laid);
    return file_pad;
}

bool check_event_log_path(const std::string& path, bool replace, std::string* error) {
    return check_output_name(path, replace, error);
}

EventLog::EventLog() = default;

EventLog::EventLog(std::string path, int fd) : path_(std::move(path)), fd_(fd) {
    // By offset only where writes go where they are sent (a file opened to append ignores it).
    struct stat status {};
    // Fails on a pipe, which leaves the log writing in sequence.
    const off_t at = ::lseek(fd_, 0, SEEK_CUR);
    const int flags = ::fcntl(fd_, F_GETFL);
    if (::fstat(fd_, &status) == 0 && S_ISREG(status.st_mode) && at >= 0 && flags >= 0 &&
        (flags & O_APPEND) == 0) {
        in_blocks_ = true;
        file_size_ = static_cast<std::uint64_t>(at);
    }
    // Started last, because the thread reads in_blocks_ and file_size_ without the lock.
    writer_ = std::thread([this] { write_lines(); });
}

std::unique_ptr<EventLog> EventLog::open(const std::string& path, bool replace,
                                         std::string* error) {
    std::unique_ptr<OutputFile> file = create_growing_file(path, replace, error);
    if (!file) {
        return nullptr;
    }
    // The log needs a descriptor of its own, since `file` is destroyed when this method returns.
    const int fd = ::dup(file->fd());
    if (fd < 0) {
        *error = "cannot write '" + path + "': " + std::strerror(errno);
        return nullptr;
    }
    std::string ignored;
    file->commit(&ignored);
    // The constructor is private, so make_unique cannot call it.
    return std::unique_ptr<EventLog>(new EventLog(path, fd));
}

EventLog::~EventLog() {
    // After an earlier finish() this finds the thread joined and the descriptor at -1, and does
    // nothing more.
    std::string ignored;
    finish(&ignored);
}

void EventLog::add(machine::MachineTime at, std::string_view event,
                   const nlohmann::ordered_json& fields) {
    // Formatted before the lock is taken, so other threads wait only for the copying.
    std::string text = event_line(at, event, fields);
    {
        const std::lock_guard lock(mutex_);
        last_at_ = at;
        // Without a file, or once finish() has begun, a line goes to the recent ones only.
        if (fd_ >= 0 && !stopping_) {
            if (pending_.size() + text.size() < kMaxPendingBytes) {
                pending_ += text;
                pending_ += '\n';
            } else {
                ++lost_;
            }
        }
        // The text may be moved only now that pending_ has its copy. A line dropped from the file
        // still gets its number and is kept here.
        recent_.push_back(EventLogLine{++lines_, std::move(text)});
        if (recent_.size() > kRecentLines) {
            recent_.pop_front();
        }
    }
    wake_.notify_one();
}

std::vector<EventLogLine> EventLog::recent(std::uint64_t after) const {
    const std::lock_guard lock(mutex_);
    std::vector<EventLogLine> lines;
    for (const EventLogLine& line : recent_) {
        // A reader passes the last number it has seen; numbers start at 1, so 0 gives all kept
        // lines.
        if (line.number > after) {
            lines.push_back(line);
        }
    }
    return lines;
}

void EventLog::write_lines() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
        // Stops only once the buffer is empty, so what was added before finish() is still written.
        if (pending_.empty() && stopping_) {
            return;
        }
        std::string batch;
        // Leaves pending_ empty, so add() can go on filling it during the slow write.
        batch.swap(pending_);
        // The count of dropped lines follows the batch that filled the buffer, with the time of
        // the last event added.
        if (lost_ > 0) {
            batch += event_line(last_at_, "lost",
                                {{"lines", lost_}, {"why", "the disk kept the writer waiting"}});
            batch += '\n';
            lost_ = 0;
        }
        lock.unlock();
        write_batch(batch);
        lock.lock();
    }
}

void EventLog::write_batch(std::string& bytes) {
    // After the first error nothing more is written. error() locks mutex_, which is not recursive,
    // so the caller must have released it.
    if (!error().empty()) {
        return;
    }
    bool written = false;
    if (in_blocks_) {
        written = write_in_blocks(bytes);
    } else {
        written = write_fully(fd_, bytes.data(), bytes.size()) == bytes.size();
    }
    if (!written || ::fdatasync(fd_) != 0) {
        // Saved at once, as later calls may change errno.
        const int reason = errno;
        // EINVAL: a pipe or a device, which has nothing to sync.
        if (reason != EINVAL && reason != EROFS) {
            const std::lock_guard lock(mutex_);
            error_ = std::strerror(reason);
        }
    }
}

// The batch laid out in blocks and written by offset; false with errno on a write error, the
// file then ending with its last whole line (a line cut short by a full disk is taken off).
bool EventLog::write_in_blocks(std::string& bytes) {
    const std::size_t file_pad = lay_out_in_blocks(file_size_, bytes);
    if (file_pad > 0) {
        // The file's last line ends at the block's end: one write within the block.
        std::string end(file_pad, ' ');
        end += '\n';
        // The offset of the last newline. With 4000 bytes and a pad of 96, 97 bytes go to 3999,
        // the newline lands on 4095 and file_size_ becomes 4096.
        const auto at = static_cast<off_t>(file_size_ - 1);
        const ssize_t n = ::pwrite(fd_, end.data(), end.size(), at);
        if (n != static_cast<ssize_t>(end.size())) {
            // A short write sets no errno and is taken as a full disk. The reason is kept because
            // the repair below may overwrite errno.
            const int reason = n < 0 ? errno : ENOSPC;
            // Back to the line as it was.
            [[maybe_unused]] const int cut = ::ftruncate(fd_, static_cast<off_t>(file_size_));
            [[maybe_unused]] const ssize_t newline = ::pwrite(fd_, "\n", 1, at);
            errno = reason;
            return false;
        }
        file_size_ += file_pad;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                                   static_cast<off_t>(file_size_ + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            const int reason = n == 0 ? ENOSPC : errno;
            // Finds the last newline among the bytes written: if 5 bytes of "aa\nbbb\n" went out,
            // it is at 2, so 3 bytes stay and "bb" is cut off. With `done` at 0, done - 1 would
            // wrap and search the whole batch.
            const std::size_t cut = done == 0 ? std::string::npos : bytes.rfind('\n', done - 1);
            file_size_ += cut == std::string::npos ? 0 : cut + 1;
            [[maybe_unused]] const int ignored = ::ftruncate(fd_, static_cast<off_t>(file_size_));
            errno = reason;
            return false;
        }
        // pwrite may take only part of the bytes; the loop goes on from there.
        done += static_cast<std::size_t>(n);
    }
    file_size_ += done;
    return true;
}

std::string EventLog::error() const {
    const std::lock_guard lock(mutex_);
    return error_;
}

bool EventLog::finish(std::string* error) {
    {
        // Set under the lock, so the writer cannot miss it between testing its condition and going
        // to sleep.
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    // False for a log without a file and on a second call.
    if (writer_.joinable()) {
        writer_.join();
    }
    if (fd_ >= 0) {
        // An earlier write error is kept in preference to one from close().
        if (::close(fd_) != 0 && error_.empty()) {
            error_ = std::strerror(errno);
        }
        fd_ = -1;
    }
    *error = error_;
    return error_.empty();
}

}  // namespace host
