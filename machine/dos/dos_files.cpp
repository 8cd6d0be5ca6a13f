// The file calls of the DOS model: paths looked up below the mapped directories, handles, the
// devices CON and NUL.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "machine/dos/dos.h"

namespace machine {

namespace {

using dos_names::Device;
using Kind = MappedDirectory::Kind;

// MS-DOS keeps handles 0 to 4 for the standard devices, so allocate_handle starts its search at 5.
constexpr std::uint16_t kFirstFileHandle = 5;
constexpr std::uint8_t kReadOnlyAttribute = 0x01;
constexpr std::uint16_t kLabelOrDirectory = 0x18;

// A set `carry` means that `value` is a DOS error code; ok clears it and returns a handle or a
// byte count, so callers test `carry` before they use `value`.
platform::DosResult fail(std::uint16_t error) {
    return {true, error};
}
platform::DosResult ok(std::uint16_t value) {
    return {false, value};
}

}  // namespace

// The configured drive is tested first, so the program directory wins if the current drive has the
// same letter. Any other letter gives null, which find turns into kPathNotFound.
const MappedDirectory* Dos::drive_directory(char drive) const {
    if (drive == config_.drive) {
        return &program_directory_;
    }
    if (drive == current_drive_) {
        return &cwd_directory_;
    }
    return nullptr;
}

// Callers test `error` first and `device` next; `entry` describes something on the host only when
// neither is set.
Dos::Target Dos::find(const char* dos_path) const {
    Target target;
    const dos_names::SplitPath split = dos_names::split_path(dos_path, current_drive_);
    target.drive = split.drive;
    target.directory = drive_directory(split.drive);
    // An unmapped drive is reported ahead of a malformed name. When no error is left, split_path
    // has returned at least one name, which names.back() below depends on.
    target.error = target.directory == nullptr ? kPathNotFound : split.error;
    if (target.error != 0) {
        return target;
    }
    // Devices are recognised before the host is searched, so \NODIR\NUL.TXT is the NUL device
    // whether or not NODIR exists.
    target.device = dos_names::device_named(split.names.back());
    if (target.device != Device::none) {
        return target;
    }
    target.entry = target.directory->find(split.names);
    target.error = target.entry.error;
    if (!target.entry.refusal.empty()) {
        refuse(std::string(dos_path) + ": " + target.entry.refusal);
    }
    return target;
}

// The critical error check comes before the look-up, so a failing call never reaches the host
// directory. The Target returned then carries nothing but its error.
Dos::Target Dos::begin_path_call(FileCall call, const char* dos_path) {
    if (const std::uint16_t e = critical_error_check(call, dos_path); e != 0) {
        Target failed;
        failed.error = e;
        return failed;
    }
    return find(dos_path);
}

// A missing last name still yields a path, because find reports error 0 for it; refused paths and
// devices yield nothing.
std::optional<std::filesystem::path> Dos::host_path(const char* dos_path) const {
    const Target target = find(dos_path);
    if (target.error != 0 || target.device != Device::none) {
        return std::nullopt;
    }
    return target.directory->host() / target.entry.relative;
}

// The pointer leads into the handle table's own string, so it is good only until that handle is
// closed. Open devices have a path here too.
const char* Dos::handle_path(std::uint16_t handle) const {
    return handle < handles_.size() && handles_[handle].has_value()
               ? handles_[handle]->dos_path.c_str()
               : nullptr;
}

// Gives the lowest free slot but does not reserve it: the slot counts as taken once the caller
// stores an OpenFile there.
std::optional<std::uint16_t> Dos::allocate_handle() const {
    for (std::uint16_t h = kFirstFileHandle; h < kMaxHandles; ++h) {
        if (!handles_[h].has_value()) {
            return h;
        }
    }
    return std::nullopt;
}

platform::DosResult Dos::open_device(Device device, const char* path, std::uint8_t access) {
    if (device == Device::not_present) {
        return fail(kAccessDenied);
    }
    const std::optional<std::uint16_t> handle = allocate_handle();
    if (!handle.has_value()) {
        return fail(kTooManyOpenFiles);
    }
    // A descriptor of -1 is what marks a handle as a device for read, write and close; the console
    // flag then separates CON from NUL.
    handles_[*handle] = OpenFile{-1, path, access, device == Device::console, {}, {}};
    return ok(*handle);
}

platform::DosResult Dos::open_handle(const Target& target, const char* path, int flags,
                                     std::uint8_t access) {
    // The slot is found before the host file is touched, so a full handle table neither creates
    // nor truncates anything and leaves no descriptor to close.
    const std::optional<std::uint16_t> handle = allocate_handle();
    if (!handle.has_value()) {
        return fail(kTooManyOpenFiles);
    }
    const bool making = (flags & O_CREAT) != 0;
    // An injected error sets errno just as a failed open would, so both take the same path below.
    // Truncating counts as a create, in line with the DOS call that asked for it.
    const int fd =
        host_error_strikes(making || (flags & O_TRUNC) != 0 ? FileCall::create : FileCall::open)
            ? -1
            : target.directory->open_beneath(target.entry.relative, flags, 0644);
    if (fd < 0) {
        // A link swapped in since the look-up, leading out or to nothing, is a way out as well.
        return fail(errno == ENOENT || errno == EXDEV || errno == ELOOP ? kPathNotFound
                                                                        : kAccessDenied);
    }
    // Only a newly made file keeps a duplicate of its parent directory: flush_for_close syncs that
    // too, so that the new name reaches the disk and not just the contents.
    handles_[*handle] = OpenFile{fd,
                                 path,
                                 access,
                                 false,
                                 host_file(target),
                                 UniqueFd(making ? ::dup(target.entry.parent.get()) : -1)};
    return ok(*handle);
}

// The work sits in create_file so that each of its early returns also passes through counted;
// open, close, read and write are built the same way.
platform::DosResult Dos::create(const char* path, std::uint16_t attributes) {
    return counted(create_file(path, attributes));
}

platform::DosResult Dos::create_file(const char* path, std::uint16_t attributes) {
    const Target target = begin_path_call(FileCall::create, path);
    if (target.error != 0) {
        return fail(target.error);
    }
    if ((attributes & kLabelOrDirectory) != 0) {
        return fail(kAccessDenied);  // volume labels and directories are not made here
    }
    if (target.device != Device::none) {
        return open_device(target.device, path, 2);
    }
    const MappedDirectory::Entry& entry = target.entry;
    // A read-only file is refused here, before it could be set aside or truncated.
    if (entry.kind == Kind::directory || (entry.kind == Kind::file && entry.read_only)) {
        return fail(kAccessDenied);
    }
    bool exists = entry.kind == Kind::file;
    // A file the program failed to read is renamed out of the way instead of truncated. If the
    // rename fails, the create is refused and the old contents stay.
    if (exists && is_unread(target)) {
        if (!keep_unread(target, path)) {
            return fail(kAccessDenied);
        }
        // The rename has freed the name, so the open below must take the exclusive-create flags.
        exists = false;
    }
    // A new name is made exclusively: whatever appears there meanwhile is not written through.
    const int flags = exists ? O_RDWR | O_TRUNC : O_RDWR | O_CREAT | O_EXCL;
    const platform::DosResult opened = open_handle(target, path, flags, 2);
    if (opened.carry) {
        return opened;
    }
    // Without this, a second create of the same name on a drive marked unread would set the
    // program's own output aside as well.
    known_.insert(host_file(target));  // what it holds is what the program writes
    // The mode is changed after the open: the host checks permissions only when opening, so this
    // handle can still write while later opens for writing are refused.
    if ((attributes & kReadOnlyAttribute) != 0) {
        ::fchmod(handles_[opened.value]->fd, 0444);
    }
    return opened;
}

platform::DosResult Dos::open(const char* path, std::uint8_t access_mode) {
    return counted(open_file(path, access_mode));
}

platform::DosResult Dos::open_file(const char* path, std::uint8_t access_mode) {
    const Target target = begin_path_call(FileCall::open, path);
    if (target.error != 0) {
        // A critical error stops the look-up, so no single file can be marked; the whole drive is,
        // and is_unread then covers every file on it that is not known.
        if (target.error == kFailOnInt24) {
            note_unread_drive(path);
        }
        return fail(target.error);
    }
    // Only the low three bits choose the access: 0x42 gives 2, read and write, while 0x13 gives 3
    // and is refused.
    const std::uint8_t access = access_mode & 0x07;
    if (access > 2) {
        return fail(kInvalidAccessMode);
    }
    if (target.device != Device::none) {
        return open_device(target.device, path, access);
    }
    const MappedDirectory::Entry& entry = target.entry;
    // Only the last name can be missing here; a missing directory on the way has already failed
    // with kPathNotFound.
    if (entry.kind == Kind::missing) {
        return fail(kFileNotFound);
    }
    if (entry.kind == Kind::directory || (access != 0 && entry.read_only)) {
        return fail(kAccessDenied);
    }
    const int flags = access == 0 ? O_RDONLY : access == 1 ? O_WRONLY : O_RDWR;
    const platform::DosResult opened = open_handle(target, path, flags, access);
    // A file that could not be opened for reading is remembered, so a later create keeps its
    // contents. Write-only opens say nothing about reading and are left out.
    if (opened.carry && access != 1) {
        note_unread(target);
    }
    return opened;
}

platform::DosResult Dos::close(std::uint16_t handle) {
    return counted(close_handle(handle));
}

platform::DosResult Dos::close_handle(std::uint16_t handle) {
    if (handle >= kMaxHandles || !handles_[handle].has_value()) {
        return fail(kInvalidHandle);
    }
    // The handle is given up even when the close meets a critical error: MS-DOS has freed its
    // entry by the time the disk fails to take the directory update.
    std::optional<OpenFile> file = std::move(handles_[handle]);
    // Moving from an optional leaves it engaged, so without the reset the slot would still look
    // open.
    handles_[handle].reset();
    const int fd = file->fd;
    const std::uint16_t error = critical_error_check(FileCall::close, file->dos_path.c_str());
    if (error != 0) {
        ::close(fd);
        return fail(error);
    }
    if (fd < 0) {
        return ok(0);
    }
    // The sync needs the descriptor open, so it comes before the close; the descriptor is closed
    // whether or not the sync succeeds.
    const bool flushed = flush_for_close(*file);
    ::close(fd);
    return flushed ? ok(0) : fail(kWriteFault);
}

platform::DosResult Dos::read(std::uint16_t handle, void* buffer, std::uint16_t count) {
    return counted(read_handle(handle, buffer, count));
}

platform::DosResult Dos::read_handle(std::uint16_t handle, void* buffer, std::uint16_t count) {
    // This check comes before the handle is validated, so it may be passed a null path. Only
    // handles with a host file mark their drive as unread.
    if (const std::uint16_t e = critical_error_check(FileCall::read, handle_path(handle)); e != 0) {
        if (handle_path(handle) != nullptr && handles_[handle]->fd >= 0) {
            note_unread_drive(handles_[handle]->dos_path.c_str());
        }
        return fail(e);
    }
    if (handle >= kMaxHandles || !handles_[handle].has_value()) {
        return fail(kInvalidHandle);
    }
    const OpenFile& file = *handles_[handle];
    if (file.access == 1) {
        return fail(kAccessDenied);
    }
    if (file.fd < 0) {
        return ok(0);  // no console input behind standard input in this model: end of file
    }
    const ssize_t got = host_error_strikes(FileCall::read) ? -1 : ::read(file.fd, buffer, count);
    // A failed read also withdraws the known mark, so a file once read successfully is protected
    // again.
    if (got < 0) {
        note_read(file, false);
        return fail(kAccessDenied);
    }
    // One successful read is enough to count the file as read, even if it returned fewer bytes
    // than asked or none at the end of the file.
    note_read(file, true);
    return ok(static_cast<std::uint16_t>(got));
}

platform::DosResult Dos::write(std::uint16_t handle, const void* buffer, std::uint16_t count) {
    return counted(write_handle(handle, buffer, count));
}

platform::DosResult Dos::write_handle(std::uint16_t handle, const void* buffer,
                                      std::uint16_t count) {
    if (handle >= kMaxHandles || !handles_[handle].has_value()) {
        return fail(kInvalidHandle);
    }
    OpenFile& file = *handles_[handle];
    if (file.access == 0) {
        return fail(kAccessDenied);
    }
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    // Devices are served before the critical error check and the free-space limit, which apply to
    // host files only.
    if (file.fd < 0) {
        if (file.console) {
            for (std::uint16_t i = 0; i < count; ++i) {
                stdout_.push_back(static_cast<char>(bytes[i]));
                console_byte(bytes[i]);
            }
        }
        return ok(count);  // NUL, AUX and PRN take every byte
    }
    if (const std::uint16_t e = critical_error_check(FileCall::write, file.dos_path.c_str());
        e != 0) {
        return fail(e);
    }
    return write_file(file, bytes, count);
}

platform::DosResult Dos::write_file(OpenFile& file, const std::uint8_t* bytes,
                                    std::uint16_t count) {
    if (write_failure_) {
        return fail(kWriteFault);
    }
    if (count == 0) {
        // A write of 0 bytes sets the file's length to the current position.
        const off_t at = ::lseek(file.fd, 0, SEEK_CUR);
        if (at >= 0 && ::ftruncate(file.fd, at) != 0) {
            return fail(kAccessDenied);
        }
        return ok(0);
    }
    std::uint16_t allowed = count;
    // With 100 bytes free and 512 asked for, 100 are written and returned with carry clear; the
    // program sees a full disk by comparing the counts.
    if (free_bytes_.has_value() && *free_bytes_ < allowed) {
        allowed = static_cast<std::uint16_t>(*free_bytes_);  // disk full: a short write
    }
    std::uint16_t done = 0;
    // The host may take fewer bytes than offered, so the rest is offered again from `done` until
    // all are taken or the disk is full.
    while (done < allowed) {
        const ssize_t n = host_error_strikes(FileCall::write)
                              ? -1
                              : ::write(file.fd, bytes + done, allowed - done);
        if (n < 0 && errno != ENOSPC && errno != EDQUOT) {
            return fail(kWriteFault);  // a full disk gives a short write, anything else a fault
        }
        if (n <= 0) {
            break;
        }
        done = static_cast<std::uint16_t>(done + n);
    }
    if (free_bytes_.has_value()) {
        *free_bytes_ -= done;
    }
    return ok(done);
}

}  // namespace machine
