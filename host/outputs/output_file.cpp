/*
 * Gives an output an OutputFile whose way of being made depends on what already stands at its
 * name. open() and open_stream() ask output_kind first: devices and FIFOs are written in place, a
 * whole file goes to a temporary beside its target, and a stream straight to a newly made name.
 * The caller writes through stream() and ends with commit(), which flushes, closes and, where
 * there is a temporary, syncs and renames it. Without a successful commit() the destructor removes
 * the temporary.
 */
#include "host/outputs/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "host/outputs/output_paths.h"

namespace host {

namespace {

// Numbered names tried before giving up; far more than a directory of captures holds.
constexpr int kMaxNumberedNames = 1'000'000;

// Process-wide and off until set. open() consults it, while open_stream() takes its own flag from
// the caller.
std::atomic<bool> may_replace_outputs{false};

std::string cannot_write(const std::string& path, int error_number) {
    return "cannot write '" + path + "': " + std::strerror(error_number);
}

std::string cannot_create(const std::string& path, int error_number) {
    return "cannot create '" + path + "': " + std::strerror(error_number);
}

// A device, or a FIFO that something reads, opened for writing without waiting; -1 with the
// reason otherwise.
int open_device(const std::string& path, OutputKind kind, std::string* error) {
    // O_NONBLOCK makes opening a FIFO without a reader fail at once with ENXIO instead of hanging,
    // and O_NOCTTY keeps a terminal from becoming the controlling one.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = kind == OutputKind::fifo && errno == ENXIO
                     ? "cannot write '" + path + "': it is a FIFO that nothing reads"
                     : cannot_write(path, errno);
        return -1;
    }
    // The reader is there: from now on it sets the pace, as a pipe's reader does.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Where the file system cannot rename without replacing, a hard link does the same.
int rename_without_replacing(const std::string& from, const std::string& to) {
    // RENAME_NOREPLACE fails with EEXIST when `to` is taken. A file system that lacks it answers
    // EINVAL; link() then refuses a taken name just the same, and `from` is removed only once `to`
    // names the same file.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL || ::link(from.c_str(), to.c_str()) != 0) {
        return -1;
    }
    ::unlink(from.c_str());
    return 0;
}

}  // namespace

void set_outputs_may_replace(bool may_replace) {
    may_replace_outputs = may_replace;
}

bool outputs_may_replace() {
    return may_replace_outputs;
}

// Takes ownership of `fd`. If fdopen fails, stream_ is null and the descriptor is still held
// through fd_.
OutputFile::OutputFile(std::string path, std::string temporary, int fd, Placing placing)
    : path_(std::move(path)), temporary_(std::move(temporary)), fd_(fd), placing_(placing) {
    stream_ = ::fdopen(fd_, "wb");
}

OutputFile::~OutputFile() {
    close_stream();
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
    }
}

void OutputFile::close_stream() {
    // fclose also closes the descriptor under the stream, so fd_ is closed directly only when
    // there is no stream. Doing both could close a number that belongs to another file by then.
    if (stream_ != nullptr) {
        std::fclose(stream_);
    } else if (fd_ >= 0) {
        ::close(fd_);
    }
    stream_ = nullptr;
    fd_ = -1;
}

std::unique_ptr<OutputFile> OutputFile::open_in_place(const std::string& path, OutputKind kind,
                                                      std::string* error) {
    const int fd = open_device(path, kind, error);
    return fd < 0 ? nullptr
                  : std::unique_ptr<OutputFile>(
                        new OutputFile(path, std::string(), fd, Placing::in_place));
}

std::unique_ptr<OutputFile> OutputFile::create_new(const std::string& path) {
    // O_EXCL makes the look and the making one step: a name that exists, even as a dangling link,
    // fails with EEXIST, on which the numbering loops below depend. The umask narrows the mode.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        return nullptr;
    }
    std::unique_ptr<OutputFile> file(new OutputFile(path, std::string(), fd, Placing::in_place));
    if (file->stream_ == nullptr) {
        // Closing and unlinking may change errno, from which the callers read the reason.
        const int error_number = errno;
        file.reset();
        ::unlink(path.c_str());
        errno = error_number;
    }
    return file;
}

std::unique_ptr<OutputFile> OutputFile::create_temporary(const std::string& path, Placing placing,
                                                         std::string* error) {
    const std::filesystem::path target(path);
    // The temporary shares the target's directory because a rename cannot cross file systems. For
    // `out/a.png` and process 42 the first name tried is `out/.a.png.tmp-42-0`.
    const std::string stem =
        (target.parent_path() / ("." + target.filename().string() + ".tmp-")).string() +
        std::to_string(::getpid()) + "-";
    for (int n = 0; n < kMaxNumberedNames; ++n) {
        const std::string temporary = stem + std::to_string(n);
        std::unique_ptr<OutputFile> file = create_new(temporary);
        if (file) {
            // create_new made this as an in-place file; setting these members is what has commit()
            // rename it to `path` and the destructor remove it otherwise.
            file->path_ = path;
            file->temporary_ = temporary;
            file->placing_ = placing;
            return file;
        }
        // Only a taken name is worth another number; a missing directory, say, would fail the same
        // way each time.
        if (errno != EEXIST) {
            *error = cannot_create(path, errno);
            return nullptr;
        }
    }
    *error = cannot_create(path, EEXIST);
    return nullptr;
}

std::unique_ptr<OutputFile> OutputFile::open(const std::string& path, OutputName name,
                                             std::string* error) {
    const std::optional<OutputKind> kind =
        output_kind(path, name, name == OutputName::named_by_user && outputs_may_replace(), error);
    if (!kind.has_value()) {
        return nullptr;
    }
    if (*kind == OutputKind::device || *kind == OutputKind::fifo) {
        return open_in_place(path, *kind, error);
    }
    // Replacing only what was looked at: a name that appears meanwhile is not replaced.
    const Placing placing =
        *kind == OutputKind::existing ? Placing::replace : Placing::never_replace;
    return create_temporary(path, placing, error);
}

std::unique_ptr<OutputFile> OutputFile::open_stream(const std::string& path, bool may_replace,
                                                    std::string* error) {
    const std::optional<OutputKind> kind =
        output_kind(path, OutputName::named_by_user, may_replace, error);
    if (!kind.has_value()) {
        return nullptr;
    }
    if (*kind == OutputKind::device || *kind == OutputKind::fifo) {
        return open_in_place(path, *kind, error);
    }
    // The old name goes before the new file is made, so unlike a whole file, a stream does not
    // keep the old content until commit().
    if (*kind == OutputKind::existing) {
        ::unlink(path.c_str());  // a link of that name goes, its target stays
    }
    std::unique_ptr<OutputFile> file = create_new(path);
    if (!file) {
        *error = errno == EEXIST ? "cannot create '" + path + "': the name exists already"
                                 : cannot_create(path, errno);
        return nullptr;
    }
    // commit() notes only files that had a temporary, so a stream has to be noted here.
    note_written_by_this_run(path);
    return file;
}

std::unique_ptr<OutputFile> OutputFile::create_first_free(
    const std::function<std::string(int)>& name_for, std::string* error) {
    std::string path;
    for (int n = 1; n <= kMaxNumberedNames; ++n) {
        path = name_for(n);
        if (std::unique_ptr<OutputFile> file = create_new(path)) {
            return file;
        }
        // errno is still that of create_new. If the numbers run out it is EEXIST, which the
        // message below then reports.
        if (errno != EEXIST) {
            break;
        }
    }
    *error = cannot_create(path, errno);
    return nullptr;
}

bool OutputFile::commit(std::string* error) {
    bool written = stream_ != nullptr && std::fflush(stream_) == 0 && std::ferror(stream_) == 0;
    // A stream can be in error while errno is zero; EIO then stands in, so that a reason is given.
    int error_number = written ? 0 : (errno != 0 ? errno : EIO);
    // The old file is given up only for a new one that is on the disk.
    if (written && !temporary_.empty() && ::fsync(fd_) != 0) {
        written = false;
        error_number = errno;
    }
    // The stream is closed even after an earlier failure, but `written` keeps the first reason
    // from being overwritten.
    if (stream_ != nullptr && std::fclose(stream_) != 0 && written) {
        written = false;
        error_number = errno;
    }
    stream_ = nullptr;
    fd_ = -1;
    if (written && !temporary_.empty()) {
        const int renamed = placing_ == Placing::replace
                                ? std::rename(temporary_.c_str(), path_.c_str())
                                : rename_without_replacing(temporary_, path_);
        if (renamed != 0) {
            written = false;
            error_number = errno;
        } else {
            // Cleared so that the destructor has nothing to unlink; after a failed rename it stays
            // set and the temporary is removed.
            temporary_.clear();
            note_written_by_this_run(path_);
        }
    }
    if (!written) {
        *error = error_number == EEXIST ? "cannot create '" + path_ + "': the name exists already"
                                        : cannot_write(path_, error_number);
    }
    return written;
}

bool write_output_file(const std::string& path, std::string_view content, OutputName name,
                       std::string* error) {
    std::unique_ptr<OutputFile> file = OutputFile::open(path, name, error);
    if (!file) {
        return false;
    }
    // Returning here skips commit(), so the destructor drops a temporary and the old file stays as
    // it was.
    if (std::fwrite(content.data(), 1, content.size(), file->stream()) != content.size()) {
        *error = cannot_write(path, errno);
        return false;
    }
    return file->commit(error);
}

}  // namespace host
