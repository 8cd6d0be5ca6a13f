// The DOS calls that change a directory: delete and rename. Neither replaces a name, and the
// directories they changed are flushed before the program is told.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "machine/dos/dos.h"

namespace machine {

namespace {

using dos_names::Device;
using Kind = MappedDirectory::Kind;

platform::DosResult fail(std::uint16_t error) {
    return {true, error};
}
platform::DosResult ok(std::uint16_t value) {
    return {false, value};
}

}  // namespace

platform::DosResult Dos::remove(const char* path) {
    return counted(remove_file(path));
}

platform::DosResult Dos::remove_file(const char* path) {
    const Target target = begin_path_call(FileCall::remove, path);
    if (target.error != 0) {
        return fail(target.error);
    }
    if (target.device != Device::none) {
        return fail(kAccessDenied);
    }
    const MappedDirectory::Entry& entry = target.entry;
    if (entry.kind == Kind::missing) {
        return fail(kFileNotFound);
    }
    if (entry.kind == Kind::directory || entry.read_only) {
        return fail(kAccessDenied);
    }
    if (is_unread(target)) {
        return keep_unread(target, path) ? ok(0) : fail(kAccessDenied);
    }
    if (host_error_strikes(FileCall::remove) ||
        ::unlinkat(entry.parent.get(), entry.leaf.c_str(), 0) != 0) {
        return fail(kAccessDenied);
    }
    // The name is gone as the program was told; a flush the disk refuses changes nothing for it.
    ::fsync(entry.parent.get());
    return ok(0);
}

platform::DosResult Dos::rename(const char* from, const char* to) {
    return counted(rename_file(from, to));
}

platform::DosResult Dos::rename_file(const char* from, const char* to) {
    const Target source = begin_path_call(FileCall::rename, from);
    if (source.error != 0) {
        return fail(source.error);
    }
    const Target target = find(to);
    if (target.error != 0) {
        return fail(target.error);
    }
    if (source.drive != target.drive) {
        return fail(kNotSameDevice);
    }
    if (source.device != Device::none || target.device != Device::none) {
        return fail(kAccessDenied);
    }
    if (source.entry.kind == Kind::missing) {
        return fail(kFileNotFound);
    }
    if (target.entry.kind != Kind::missing) {
        return fail(kAccessDenied);
    }
    // Never over a name that appeared meanwhile, where the host's file system can promise it.
    const int from_dir = source.entry.parent.get();
    const int to_dir = target.entry.parent.get();
    const char* from_name = source.entry.leaf.c_str();
    const char* to_name = target.entry.leaf.c_str();
    if (host_error_strikes(FileCall::rename)) {
        return fail(kAccessDenied);
    }
    int renamed = ::renameat2(from_dir, from_name, to_dir, to_name, RENAME_NOREPLACE);
    if (renamed != 0 && errno == EINVAL) {
        renamed = ::renameat(from_dir, from_name, to_dir, to_name);
    }
    if (renamed != 0) {
        return fail(kAccessDenied);
    }
    ::fsync(to_dir);
    if (from_dir != to_dir) {
        ::fsync(from_dir);
    }
    if (known_.erase(host_file(source)) != 0) {
        known_.insert(host_file(target));
    }
    return ok(0);
}

}  // namespace machine
