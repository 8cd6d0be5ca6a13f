/*
 * Finds DOS names in a host directory and opens what was found, always starting from the held root
 * descriptor. find passes its Entry through take_name once per name; each step lists the directory
 * reached so far, picks the one matching host name and checks what it is. Opens go through
 * open_beneath, which uses openat2 or falls back to open_walking. The choice between them is one
 * flag shared by all mapped directories. open must have succeeded before any look-up can.
 */
#include "machine/dos/mapped_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "machine/dos/dos_names.h"

namespace machine {

namespace {

constexpr std::uint16_t kPathNotFound = 3;
constexpr std::uint16_t kAccessDenied = 5;

// Set for good at the first ENOSYS as well as by tests; atomic because it is shared by all
// instances.
std::atomic<bool> walk_without_links{false};

// The host names in `directory` that are `upper_name` to DOS.
std::vector<std::string> names_matching(int directory, const std::string& upper_name) {
    std::vector<std::string> found;
    // closedir also closes the descriptor it was given, so the listing works on a duplicate and
    // the caller's stays open. The two share one read position, hence the rewind below.
    const int listing = ::fcntl(directory, F_DUPFD_CLOEXEC, 0);
    DIR* dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (dir == nullptr) {
        if (listing >= 0) {
            ::close(listing);
        }
        return found;
    }
    ::rewinddir(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (dos_names::upper(entry->d_name) == upper_name) {
            found.emplace_back(entry->d_name);
        }
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end());  // the same message on every host
    return found;
}

}  // namespace

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    // Without this test, a self-move would close the descriptor and then keep its stale number.
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = other.release();
    }
    return *this;
}

// After this the caller must close the descriptor; the destructor no longer will.
int UniqueFd::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

// O_PATH is enough, since the root serves only as a starting point for other opens. `host_` is
// kept for building path text and messages.
bool MappedDirectory::open(const std::filesystem::path& host_dir) {
    host_ = host_dir;
    root_ = UniqueFd(::open(host_dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return root_.valid();
}

void MappedDirectory::set_walk_without_links(bool on) {
    walk_without_links = on;
}

int MappedDirectory::open_beneath(const std::string& relative, int flags, mode_t mode) const {
    if (walk_without_links) {
        return open_walking(relative, flags, mode);
    }
    open_how how{};
    how.flags = static_cast<__u64>(static_cast<unsigned>(flags | O_CLOEXEC));
    // openat2 rejects a non-zero mode when nothing is to be created, so it is passed only with
    // O_CREAT.
    how.mode = (flags & O_CREAT) != 0 ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, root_.get(), relative.c_str(), &how, sizeof how);
    // The flag spares later calls the failing system call; this one is repeated as a walk, so the
    // caller sees no difference.
    if (fd < 0 && errno == ENOSYS) {
        walk_without_links = true;
        return open_walking(relative, flags, mode);
    }
    return static_cast<int>(fd);
}

// Opens "sub/data.txt" as "sub" from the root and then "data.txt" from "sub". Each step refuses
// links, so no component can lead elsewhere.
int MappedDirectory::open_walking(const std::string& relative, int flags, mode_t mode) const {
    // A separate handle on the root, which the loop can replace at each step while `root_` stays
    // open.
    UniqueFd directory(::openat(root_.get(), ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = relative.find('/', start);
        const std::string name = relative.substr(start, slash - start);
        if (slash == std::string::npos) {
            // With O_PATH, O_NOFOLLOW opens a final link itself instead of failing, which is why
            // take_name also tests for S_ISLNK.
            return ::openat(directory.get(), name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
        }
        UniqueFd next(
            ::openat(directory.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid()) {
            return -1;
        }
        directory = std::move(next);
        start = slash + 1;
    }
}

MappedDirectory::Entry MappedDirectory::find(const std::vector<std::string>& names) const {
    Entry entry;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Only the last name may be a plain file or be missing without error.
        if (!take_name(entry, names[i], i + 1 == names.size())) {
            break;
        }
    }
    return entry;
}

// Looks up one more name below `entry`; false (with entry.error) when the path stops here.
bool MappedDirectory::take_name(Entry& entry, const std::string& name, bool last) const {
    // Opened for reading, not with O_PATH, because the directory is listed here and, kept as
    // `parent`, may later be synced.
    UniqueFd directory(
        open_beneath(entry.relative.empty() ? "." : entry.relative, O_RDONLY | O_DIRECTORY));
    if (!directory.valid()) {
        entry.error = kPathNotFound;
        return false;
    }
    const std::vector<std::string> matches = names_matching(directory.get(), name);
    const std::string where = entry.relative.empty() ? host_.string() : entry.relative;
    // Data.txt and DATA.TXT side by side both match DATA.TXT; picking one could read or overwrite
    // the wrong file.
    if (matches.size() > 1) {
        entry.error = kAccessDenied;
        entry.refusal = "'" + matches[0] + "' and '" + matches[1] + "' in " + where +
                        " are one DOS name, " + name + "; neither is used";
        return false;
    }
    // A missing name keeps its upper-case DOS spelling, which is what a file created from this
    // entry is called on the host.
    entry.leaf = matches.empty() ? name : matches.front();
    entry.relative = entry.relative.empty() ? entry.leaf : entry.relative + "/" + entry.leaf;
    if (matches.empty()) {
        entry.kind = Kind::missing;
        entry.read_only = false;
        // A missing last name is no error, so that create can make it. For \NEW\A.TXT with no NEW,
        // the look-up ends at NEW with kPathNotFound.
        entry.error = last ? 0 : kPathNotFound;
        entry.parent = std::move(directory);
        return last;
    }
    // O_PATH lets the type and mode be checked without read permission on the file and without the
    // side effects of opening a pipe or device.
    const UniqueFd target(open_beneath(entry.relative, O_PATH));
    struct stat status {};
    if (!target.valid() || ::fstat(target.get(), &status) != 0 || S_ISLNK(status.st_mode)) {
        entry.error = kPathNotFound;
        entry.refusal = "'" + entry.relative + "' in " + host_.string() +
                        " is a link that leads out of it or to nothing";
        return false;
    }
    // A plain file in the middle of a path gives kPathNotFound; a pipe or socket as the last name
    // gives kAccessDenied.
    if (!S_ISDIR(status.st_mode) && !(last && S_ISREG(status.st_mode))) {
        entry.error = last ? kAccessDenied : kPathNotFound;
        return false;
    }
    entry.kind = S_ISDIR(status.st_mode) ? Kind::directory : Kind::file;
    // Mode 0444 has none of the three write bits and is read-only; 0464 has the group's and is
    // not.
    entry.read_only = (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    entry.parent = std::move(directory);
    return true;
}

}  // namespace machine
