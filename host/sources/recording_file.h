// A recording's file, opened once for every reader and every input that takes it: the readers
// read it by offset (pread), so they share the one descriptor without moving each other. The
// readers of a file are found again by its canonical path while the run is set up.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace host {

class RecordingFile {
  public:
    // The file at `path` opened for reading, with its first bytes; nullopt with a one-line
    // reason when it is no regular file, cannot be opened or is empty.
    static std::optional<RecordingFile> open(const std::string& path, std::string* error);

    RecordingFile(RecordingFile&& other) noexcept;
    RecordingFile& operator=(RecordingFile&& other) noexcept;
    RecordingFile(const RecordingFile&) = delete;
    RecordingFile& operator=(const RecordingFile&) = delete;
    ~RecordingFile();

    [[nodiscard]] int fd() const { return fd_; }
    [[nodiscard]] const std::string& path() const { return path_; }
    [[nodiscard]] std::uint64_t size() const { return size_; }
    // Up to the first 4 KiB, enough to tell the file's form.
    [[nodiscard]] const std::vector<std::uint8_t>& start() const { return start_; }
    // Up to `bytes` bytes from `offset`; fewer at the end, -1 on an error (errno says which).
    long read_at(std::uint64_t offset, void* into, std::size_t bytes) const;

  private:
    RecordingFile(int fd, std::string path, std::uint64_t size)
        : fd_(fd), path_(std::move(path)), size_(size) {}

    int fd_ = -1;
    std::string path_;
    std::uint64_t size_ = 0;
    std::vector<std::uint8_t> start_;
};

// The name by which a file's readers are found: its canonical path, `path` itself when that
// cannot be had.
std::string recording_key(const std::string& path);

// Whether a replay whose next rows are not read yet holds its code rather than waits for it. A
// run that keeps to the wall clock never waits for a disk; a run as fast as the host allows
// takes each block when it comes, so that the same run gives the same codes.
void set_replays_hold_for_the_disk(bool hold);
[[nodiscard]] bool replays_hold_for_the_disk();

// The readers open while the run is set up, by their file's key. Hold lock() around a find and
// the add that follows it.
template <typename Reader>
class ReaderRegistry {
  public:
    [[nodiscard]] std::unique_lock<std::mutex> lock() { return std::unique_lock(mutex_); }

    // The first live reader of `key` that `fits`; null when none does.
    template <typename Fits>
    std::shared_ptr<Reader> find(const std::string& key, Fits&& fits) {
        for (auto at = readers_.lower_bound(key); at != readers_.end() && at->first == key;) {
            std::shared_ptr<Reader> reader = at->second.lock();
            if (!reader) {
                at = readers_.erase(at);
                continue;
            }
            if (fits(*reader)) {
                return reader;
            }
            ++at;
        }
        return nullptr;
    }
    void add(const std::string& key, const std::shared_ptr<Reader>& reader) {
        readers_.emplace(key, reader);
    }

  private:
    std::mutex mutex_;
    std::multimap<std::string, std::weak_ptr<Reader>> readers_;
};

}  // namespace host
