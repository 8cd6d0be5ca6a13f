/*
 * Opens a recording, keeps its first bytes for telling its form, and serves later reads by offset.
 * The object owns its descriptor: a move hands it over and leaves -1 behind, so it is closed once.
 * A separate flag for the whole process tells replays whether to hold their code or wait for the
 * disk.
 */
#include "host/sources/recording_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <utility>

namespace host {

namespace {

constexpr std::size_t kStartBytes = 4096;

std::atomic<bool> hold_for_the_disk{false};

}  // namespace

void set_replays_hold_for_the_disk(bool hold) {
    hold_for_the_disk.store(hold);
}
bool replays_hold_for_the_disk() {
    return hold_for_the_disk.load(std::memory_order_relaxed);
}

std::optional<RecordingFile> RecordingFile::open(const std::string& path, std::string* error) {
    struct stat status {};
    // Checked before opening, so that a pipe or a device is turned away without being opened.
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        *error = "recording \"" + path + "\" is not a readable file";
        return std::nullopt;
    }
    // The path may name something else by now: O_NONBLOCK keeps the open from waiting on a pipe,
    // and fstat checks what was really opened.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0 || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        if (fd >= 0) {
            ::close(fd);
        }
        *error = "cannot open recording \"" + path + "\"";
        return std::nullopt;
    }
    // From here the object owns the descriptor, and the early returns below close it through the
    // destructor.
    RecordingFile file(fd, path, static_cast<std::uint64_t>(std::max<off_t>(status.st_size, 0)));
    file.start_.resize(kStartBytes);
    const long got = file.read_at(0, file.start_.data(), file.start_.size());
    file.start_.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    if (got < 0) {
        *error = "cannot open recording \"" + path + "\"";
        return std::nullopt;
    }
    if (file.start_.empty()) {
        *error = "recording \"" + path + "\" is empty";
        return std::nullopt;
    }
    return file;
}

RecordingFile::RecordingFile(RecordingFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      size_(other.size_),
      start_(std::move(other.start_)) {}

RecordingFile& RecordingFile::operator=(RecordingFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
        size_ = other.size_;
        start_ = std::move(other.start_);
    }
    return *this;
}

RecordingFile::~RecordingFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

long RecordingFile::read_at(std::uint64_t offset, void* into, std::size_t bytes) const {
    std::size_t done = 0;
    while (done < bytes) {
        const ssize_t n = ::pread(fd_, static_cast<char*>(into) + done, bytes - done,
                                  static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            // An error after some bytes were read drops their count; the caller sees only -1.
            return -1;
        }
        if (n == 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return static_cast<long>(done);
}

std::string recording_key(const std::string& path) {
    std::error_code failed;
    // Different spellings of one existing file, such as "a/../x.wav" and "x.wav", come out as the
    // same key.
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, failed);
    return failed ? path : canonical.string();
}

}  // namespace host
