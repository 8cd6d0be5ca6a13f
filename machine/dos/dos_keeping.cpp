// What the DOS model does so that nothing a program had is lost: flushes at the close, files the
// program could not read kept aside rather than destroyed, and the host errors tests inject.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "machine/dos/dos.h"

namespace machine {

namespace {

constexpr int kMostKeptCopies = 99;

std::string kept_name(const std::string& leaf, int copy) {
    return copy == 1 ? leaf + ".unread" : leaf + ".unread-" + std::to_string(copy);
}

}  // namespace

bool Dos::host_error_strikes(FileCall call) {
    if (!pending_host_error_.has_value() || pending_host_error_->first != call) {
        return false;
    }
    errno = pending_host_error_->second;
    pending_host_error_.reset();
    return true;
}

std::string Dos::host_file(const Target& target) {
    return (target.directory->host() / target.entry.relative).string();
}

void Dos::note_unread(const Target& target) {
    if (target.error == 0 && target.device == dos_names::Device::none &&
        target.entry.kind == MappedDirectory::Kind::file) {
        unread_.insert(host_file(target));
    }
}

void Dos::note_read(const OpenFile& file, bool done) {
    if (done) {
        unread_.erase(file.host_file);
        known_.insert(file.host_file);
    } else {
        unread_.insert(file.host_file);
        known_.erase(file.host_file);
    }
}

void Dos::note_unread_drive(const char* dos_path) {
    unread_drives_.insert(dos_names::split_path(dos_path, current_drive_).drive);
}

bool Dos::is_unread(const Target& target) const {
    if (target.entry.kind != MappedDirectory::Kind::file) {
        return false;
    }
    const std::string file = host_file(target);
    return known_.count(file) == 0 &&
           (unread_.count(file) != 0 || unread_drives_.count(target.drive) != 0);
}

// The first free name of NAME.unread, NAME.unread-2, ... taken by the rename itself, so that
// nothing there, not even a link, is replaced.
bool Dos::keep_unread(const Target& target, const char* dos_path) {
    const MappedDirectory::Entry& entry = target.entry;
    for (int copy = 1; copy <= kMostKeptCopies; ++copy) {
        const std::string name = kept_name(entry.leaf, copy);
        if (::renameat2(entry.parent.get(), entry.leaf.c_str(), entry.parent.get(), name.c_str(),
                        RENAME_NOREPLACE) == 0) {
            ::fsync(entry.parent.get());
            unread_.erase(host_file(target));
            const std::filesystem::path kept =
                std::filesystem::path(host_file(target)).parent_path() / name;
            refuse(std::string(dos_path) +
                   ": not read by the program, which now replaces it; the old file is kept as '" +
                   kept.string() + "'");
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

bool Dos::flush_for_close(const OpenFile& file) {
    if (host_error_strikes(FileCall::close)) {
        return false;
    }
    if (file.access != 0 && ::fsync(file.fd) != 0) {
        return false;
    }
    return !file.directory.valid() || ::fsync(file.directory.get()) == 0;
}

}  // namespace machine
