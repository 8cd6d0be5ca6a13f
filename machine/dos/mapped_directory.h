// A host directory behind a DOS drive, looked into without ever leaving it.
//
// The directory is held open, and every name below it is reached from that handle with
// openat2(RESOLVE_BENEATH): a symbolic link that stays inside is followed, one that leads out, or
// to nothing, is refused, and so is a link swapped in between the look-up and the open. Names are
// matched case-insensitively (DOS names are upper case); two host names that differ only in case
// are one DOS name and refused rather than one of them picked.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace machine {

// A file descriptor closed with its owner.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd();
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    [[nodiscard]] int get() const { return fd_; }
    [[nodiscard]] bool valid() const { return fd_ >= 0; }
    int release();

  private:
    int fd_ = -1;
};

class MappedDirectory {
  public:
    enum class Kind : std::uint8_t { missing, file, directory };

    // A DOS path's names (upper case 8.3) as found on the host.
    struct Entry {
        // Why the names are refused: 0, or a DOS error (3 for a way out or a dangling link, 5 for
        // an ambiguous name).
        std::uint16_t error = 0;
        std::string refusal;   // a sentence for the log, when the reason is worth telling
        std::string relative;  // below the directory, host spelling ("sub/data.txt")
        std::string leaf;      // the last name: as on the host, or upper case when missing
        UniqueFd parent;       // the directory that holds `leaf`
        Kind kind = Kind::missing;
        bool read_only = false;  // no write permission bit at all
    };

    // Holds `host_dir` open; false when it cannot be opened (every look-up then fails).
    bool open(const std::filesystem::path& host_dir);
    [[nodiscard]] const std::filesystem::path& host() const { return host_; }

    [[nodiscard]] Entry find(const std::vector<std::string>& names) const;

    // Without openat2 (kernels before 5.6) every name is reached by a walk that follows no link
    // at all. Tests switch the walk on to see it keep every way out shut as well.
    static void set_walk_without_links(bool on);
    // Opens `relative` (from find) below the directory; -1 with errno set when it cannot.
    [[nodiscard]] int open_beneath(const std::string& relative, int flags, mode_t mode = 0) const;

  private:
    [[nodiscard]] int open_walking(const std::string& relative, int flags, mode_t mode) const;
    bool take_name(Entry& entry, const std::string& name, bool last) const;

    std::filesystem::path host_;
    UniqueFd root_;
};

}  // namespace machine
