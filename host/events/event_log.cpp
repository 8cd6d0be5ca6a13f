#include "host/events/event_log.h"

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

std::string event_line(machine::MachineTime at, std::string_view event,
                       const nlohmann::ordered_json& fields) {
    nlohmann::ordered_json line;
    line["t"] = static_cast<double>(machine::picoseconds_since_power_on(at)) / 1e12;
    line["event"] = event;
    for (const auto& [key, value] : fields.items()) {
        line[key] = value;
    }
    // Text from the user (a mark) that is not UTF-8 is kept with U+FFFD in its place.
    return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

bool check_event_log_path(const std::string& path, bool replace, std::string* error) {
    return check_output_name(path, replace, error);
}

EventLog::EventLog() = default;

EventLog::EventLog(std::string path, int fd) : path_(std::move(path)), fd_(fd) {
    writer_ = std::thread([this] { write_lines(); });
}

std::unique_ptr<EventLog> EventLog::open(const std::string& path, bool replace,
                                         std::string* error) {
    std::unique_ptr<OutputFile> file = create_growing_file(path, replace, error);
    if (!file) {
        return nullptr;
    }
    const int fd = ::dup(file->fd());
    if (fd < 0) {
        *error = "cannot write '" + path + "': " + std::strerror(errno);
        return nullptr;
    }
    std::string ignored;
    file->commit(&ignored);
    return std::unique_ptr<EventLog>(new EventLog(path, fd));
}

EventLog::~EventLog() {
    std::string ignored;
    finish(&ignored);
}

void EventLog::add(machine::MachineTime at, std::string_view event,
                   const nlohmann::ordered_json& fields) {
    std::string text = event_line(at, event, fields);
    {
        const std::lock_guard lock(mutex_);
        last_at_ = at;
        if (fd_ >= 0 && !stopping_) {
            if (pending_.size() + text.size() < kMaxPendingBytes) {
                pending_ += text;
                pending_ += '\n';
            } else {
                ++lost_;
            }
        }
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
        if (pending_.empty() && stopping_) {
            return;
        }
        std::string batch;
        batch.swap(pending_);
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

void EventLog::write_batch(const std::string& bytes) {
    if (!error().empty()) {
        return;
    }
    const std::size_t written = write_fully(fd_, bytes.data(), bytes.size());
    if (written < bytes.size() || ::fdatasync(fd_) != 0) {
        const int reason = errno;
        // A line cut short by a full disk is taken off again, so the file ends with a whole line.
        if (written < bytes.size()) {
            const off_t end = ::lseek(fd_, 0, SEEK_CUR);
            const std::size_t cut = bytes.find_last_of('\n', written == 0 ? 0 : written - 1);
            const std::size_t whole = written == 0 || cut == std::string::npos ? 0 : cut + 1;
            if (end >= 0) {
                [[maybe_unused]] const int ignored =
                    ::ftruncate(fd_, end - static_cast<off_t>(written) + static_cast<off_t>(whole));
            }
        }
        // EINVAL: a pipe or a device, which has nothing to sync.
        if (reason != EINVAL && reason != EROFS) {
            const std::lock_guard lock(mutex_);
            error_ = std::strerror(reason);
        }
    }
}

std::string EventLog::error() const {
    const std::lock_guard lock(mutex_);
    return error_;
}

bool EventLog::finish(std::string* error) {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    if (writer_.joinable()) {
        writer_.join();
    }
    if (fd_ >= 0) {
        if (::close(fd_) != 0 && error_.empty()) {
            error_ = std::strerror(errno);
        }
        fd_ = -1;
    }
    *error = error_;
    return error_.empty();
}

}  // namespace host
