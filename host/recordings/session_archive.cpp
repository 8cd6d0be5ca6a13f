/*
 * Writes a zip archive of uncompressed members with positioned writes, keeping the list of members
 * in entries_ and bringing the copies on disk up to date as samples arrive. create() lays down the
 * fixed members and a first directory; append() splits interleaved frames into one member per
 * channel and opens a group when there is none or the last is full. publish() refreshes the open
 * group's sizes and checksums, and finish() closes up its unused room. directory_offset_ and end_
 * tie these together: a new group starts at end_, beyond the old directory, which stays intact
 * until write_directory() has put a new one after the group.
 */
#include "host/recordings/session_archive.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace host {

namespace {

// put32() stores the low byte first, so 0x04034b50 reaches the file as 50 4b 03 04: the letters
// PK, then 3 and 4.
constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr std::uint32_t kDirectoryEntrySignature = 0x02014b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint16_t kZip64Version = 45;
constexpr std::uint16_t kMadeOnUnix = 3 << 8;
constexpr std::uint16_t kZip64ExtraId = 1;
// Fills a 32-bit size or offset field to say that the real 64-bit value is in the zip64 extra
// field.
constexpr std::uint32_t kInZip64Extra = 0xffffffff;
// The fixed part, the extra field's 4 bytes of id and length, then its 64-bit values: two sizes
// here, two sizes and an offset below. Positions in the file are worked out from both constants,
// so they must agree with what write_local_header() and directory_entry() put out.
constexpr std::size_t kLocalHeaderBytes = 30 + 4 + 16;     // and the name
constexpr std::size_t kDirectoryEntryBytes = 46 + 4 + 24;  // and the name
// The Unix file mode belongs in the upper 16 bits; kMadeOnUnix is what tells a reader to take it
// as one.
constexpr std::uint32_t kRegularFileAttributes = 0100644U << 16;

// Low byte first whatever the host's byte order, as zip requires: 0x1234 becomes 34 12. put32()
// and put64() build on this order.
void put16(std::string& out, std::uint16_t value) {
    out += static_cast<char>(value & 0xff);
    out += static_cast<char>(value >> 8);
}
void put32(std::string& out, std::uint32_t value) {
    put16(out, static_cast<std::uint16_t>(value & 0xffff));
    put16(out, static_cast<std::uint16_t>(value >> 16));
}
void put64(std::string& out, std::uint64_t value) {
    put32(out, static_cast<std::uint32_t>(value & 0xffffffff));
    put32(out, static_cast<std::uint32_t>(value >> 32));
}

std::uint64_t local_header_bytes(const std::string& name) {
    return kLocalHeaderBytes + name.size();
}

}  // namespace

SessionArchive::SessionArchive(int fd, std::size_t channels, std::size_t first_group_samples,
                               std::size_t max_group_samples)
    : fd_(fd),
      channels_(channels),
      group_samples_(first_group_samples),
      max_group_samples_(max_group_samples) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    // Seconds are kept in steps of two to fit 5 bits: 13:45:30 gives 13 << 11 | 45 << 5 | 15 =
    // 28079.
    dos_time_ = static_cast<std::uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) |
                                           (local.tm_sec / 2));
    // Years count from 1980, so tm_year 124 is stored as 44. A clock set earlier is held at 1980,
    // as a negative year would spill over the other fields.
    dos_date_ = static_cast<std::uint16_t>(((std::max(local.tm_year, 80) - 80) << 9) |
                                           ((local.tm_mon + 1) << 5) | local.tm_mday);
}

SessionArchive::~SessionArchive() = default;

std::unique_ptr<SessionArchive> SessionArchive::create(int fd, std::size_t channels,
                                                       std::size_t first_group_samples,
                                                       std::size_t max_group_samples,
                                                       const std::vector<Member>& fixed) {
    std::unique_ptr<SessionArchive> archive(
        new SessionArchive(fd, channels, first_group_samples, max_group_samples));
    for (const Member& member : fixed) {
        if (!archive->write_member(member)) {
            return nullptr;
        }
    }
    // The fixed members end at end_, so the directory goes there; write_directory() then moves
    // end_ past it.
    archive->directory_offset_ = archive->end_;
    if (!archive->write_directory()) {
        return nullptr;
    }
    return archive;
}

// Carries on after a partial write until all of the data is out. It uses pwrite, so the
// descriptor's own file position plays no part.
bool SessionArchive::write_at(std::uint64_t offset, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::pwrite(fd_, bytes, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                // A write of zero bytes sets no errno, yet callers are promised a reason.
                errno = ENOSPC;
            }
            return false;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

// The fields a member's local header and its directory entry share, in the same order: from the
// version needed to the extra field's length.
void SessionArchive::put_member_fields(std::string& out, const Entry& entry,
                                       std::uint16_t extra_bytes) const {
    put16(out, kZip64Version);
    put16(out, 0);  // flags
    put16(out, 0);  // stored
    put16(out, dos_time_);
    put16(out, dos_date_);
    put32(out, entry.crc);
    put32(out, kInZip64Extra);
    put32(out, kInZip64Extra);
    put16(out, static_cast<std::uint16_t>(entry.name.size()));
    put16(out, extra_bytes);
}

// The header's length depends only on the name, so it can be rewritten with new sizes without
// touching the samples behind it. Stored members are not compressed, hence the same size twice.
bool SessionArchive::write_local_header(const Entry& entry) {
    std::string header;
    put32(header, kLocalHeaderSignature);
    put_member_fields(header, entry, 4 + 16);
    header += entry.name;
    put16(header, kZip64ExtraId);
    put16(header, 16);
    put64(header, entry.size);
    put64(header, entry.size);
    return write_at(entry.offset, header.data(), header.size());
}

// Appends a complete member at end_. The member is listed in entries_ only after both writes
// succeed.
bool SessionArchive::write_member(const Member& member) {
    Entry entry{member.name, end_, member.bytes.size(), 0};
    entry.crc =
        static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(member.bytes.data()),
                                         static_cast<uInt>(member.bytes.size())));
    const std::uint64_t data_offset = entry.offset + local_header_bytes(entry.name);
    if (!write_local_header(entry) ||
        !write_at(data_offset, member.bytes.data(), member.bytes.size())) {
        return false;
    }
    end_ = data_offset + member.bytes.size();
    entries_.push_back(std::move(entry));
    return true;
}

// An entry's length is also fixed by its name alone, which lets publish() overwrite entries where
// they stand.
std::string SessionArchive::directory_entry(const Entry& entry) const {
    std::string out;
    put32(out, kDirectoryEntrySignature);
    put16(out, kMadeOnUnix | kZip64Version);
    put_member_fields(out, entry, 4 + 24);
    put16(out, 0);  // comment
    put16(out, 0);  // disk
    put16(out, 0);  // internal attributes
    put32(out, kRegularFileAttributes);
    put32(out, kInZip64Extra);
    out += entry.name;
    put16(out, kZip64ExtraId);
    put16(out, 24);
    // The order is set by the format: uncompressed size, compressed size, then the local header's
    // offset.
    put64(out, entry.size);
    put64(out, entry.size);
    put64(out, entry.offset);
    return out;
}

// The directory at directory_offset_, then the zip64 end record, its locator and the end record.
bool SessionArchive::write_directory() {
    std::string directory;
    for (const Entry& entry : entries_) {
        directory += directory_entry(entry);
    }
    const std::uint64_t zip64_end = directory_offset_ + directory.size();
    const std::uint64_t count = entries_.size();
    std::string tail;
    put32(tail, kZip64EndSignature);
    // The record's length without its first 12 bytes, the signature and this field: 2 + 2 + 4 + 4
    // + 4 * 8 = 44.
    put64(tail, 44);
    put16(tail, kMadeOnUnix | kZip64Version);
    put16(tail, kZip64Version);
    put32(tail, 0);
    put32(tail, 0);
    put64(tail, count);
    put64(tail, count);
    put64(tail, directory.size());
    put64(tail, directory_offset_);
    put32(tail, kZip64LocatorSignature);
    put32(tail, 0);
    put64(tail, zip64_end);
    put32(tail, 1);
    put32(tail, kEndSignature);
    put16(tail, 0);
    put16(tail, 0);
    // Counts, size and offset are all ones here, which sends a reader to the zip64 record through
    // the locator.
    put16(tail, 0xffff);
    put16(tail, 0xffff);
    put32(tail, 0xffffffff);
    put32(tail, 0xffffffff);
    put16(tail, 0);
    directory += tail;
    if (!write_at(directory_offset_, directory.data(), directory.size())) {
        return false;
    }
    end_ = directory_offset_ + directory.size();
    return true;
}

// A new group's members, after the end of the archive; its directory is written once they hold
// their first samples (append).
bool SessionArchive::begin_group() {
    // publish() rewrites only the group that group_first_ points to, so the full group must be
    // brought up to date before that index moves on.
    if (!publish()) {
        return false;
    }
    if (groups_ > 0) {
        // With 1000 samples first and a limit of 3000, the groups hold 1000, 2000, 3000, 3000 and
        // so on.
        group_samples_ = std::min(2 * group_samples_, max_group_samples_);
    }
    ++groups_;
    group_first_ = entries_.size();
    group_used_ = 0;
    std::uint64_t offset = end_;
    for (std::size_t n = 0; n < channels_; ++n) {
        Entry entry;
        entry.name = "analog-1-" + std::to_string(n + 1) + "-" + std::to_string(groups_);
        entry.offset = offset;
        // A 12-byte name and room for 1000 samples take 50 + 12 + 4000 = 4062 bytes, so the next
        // channel's header starts 4062 bytes further on.
        offset += local_header_bytes(entry.name) + group_samples_ * sizeof(float);
        entries_.push_back(std::move(entry));
    }
    directory_offset_ = offset;
    return true;
}

bool SessionArchive::append(const float* frames, std::size_t count) {
    while (count > 0) {
        const bool new_group = groups_ == 0 || group_used_ == group_samples_;
        // Noted before begin_group() and write_directory() move both values: they bound the old
        // directory, which is released at the end of this round.
        const std::uint64_t old_directory = directory_offset_;
        const std::uint64_t old_end = end_;
        if (new_group && !begin_group()) {
            return false;
        }
        const std::size_t take = std::min(count, group_samples_ - group_used_);
        scratch_.resize(take);
        for (std::size_t n = 0; n < channels_; ++n) {
            for (std::size_t i = 0; i < take; ++i) {
                // Frames are interleaved: with 2 channels, sample 3 of channel 1 is frames[7].
                scratch_[i] = frames[i * channels_ + n];
            }
            Entry& entry = entries_[group_first_ + n];
            const std::uint64_t at =
                entry.offset + local_header_bytes(entry.name) + group_used_ * sizeof(float);
            const std::size_t bytes = take * sizeof(float);
            if (!write_at(at, scratch_.data(), bytes)) {
                return false;
            }
            // The checksum continues from the samples already in the member, so nothing has to be
            // read back; a new entry's 0 is the starting value crc32 expects.
            entry.crc = static_cast<std::uint32_t>(
                crc32(entry.crc, reinterpret_cast<const Bytef*>(scratch_.data()),
                      static_cast<uInt>(bytes)));
            entry.size += bytes;
        }
        group_used_ += take;
        frames += take * channels_;
        count -= take;
        // Headers come before the directory that points to them, and the old directory is given up
        // only after the new one is written. The samples that open a group thus enter the archive
        // without waiting for publish().
        if (new_group) {
            for (std::size_t n = 0; n < channels_; ++n) {
                if (!write_local_header(entries_[group_first_ + n])) {
                    return false;
                }
            }
            if (!write_directory()) {
                return false;
            }
            // The directory before is no member's: its blocks go back to the file system.
            ::fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE,
                        static_cast<off_t>(old_directory),
                        static_cast<off_t>(old_end - old_directory));
        }
    }
    return true;
}

// The open group's local headers, then its entries in the directory, rewritten in place.
bool SessionArchive::publish() {
    if (groups_ == 0) {
        return true;
    }
    // Skips the entries of earlier members, which no longer change; a 12-byte name takes 74 + 12 =
    // 86 bytes. The end records stay valid, since neither the number of entries nor their length
    // changes.
    std::uint64_t at = directory_offset_;
    for (std::size_t i = 0; i < group_first_; ++i) {
        at += kDirectoryEntryBytes + entries_[i].name.size();
    }
    std::string entries;
    for (std::size_t i = group_first_; i < entries_.size(); ++i) {
        if (!write_local_header(entries_[i])) {
            return false;
        }
        entries += directory_entry(entries_[i]);
    }
    return write_at(at, entries.data(), entries.size());
}

// Each member of the last group moves down next to the one before, its unused room dropped; the
// directory follows them.
bool SessionArchive::finish() {
    // A full group has no room to take off, so its headers and entries need only be brought up to
    // date.
    if (groups_ == 0 || group_used_ == group_samples_) {
        return publish();
    }
    // The file may be open for writing only: read through a descriptor of its own.
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    const int reader = ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
    if (reader < 0) {
        return false;
    }
    const bool moved = move_last_group_down(reader);
    // close() may change errno, and the caller needs the reason the move failed.
    const int reason = errno;
    ::close(reader);
    errno = reason;
    return moved;
}

// Works from the first channel up, so a member's new place ends no later than its old one and
// cannot reach the next member, still to be moved. With room for 1000 samples, 600 used and
// 12-byte names, the second member moves from 4062 to 2462 bytes after the first.
bool SessionArchive::move_last_group_down(int reader) {
    std::uint64_t offset = entries_[group_first_].offset;
    std::vector<char> data;
    for (std::size_t i = group_first_; i < entries_.size(); ++i) {
        Entry& entry = entries_[i];
        const std::uint64_t header = local_header_bytes(entry.name);
        if (entry.offset != offset) {
            // The whole member is held in memory before it is written, because its old and new
            // places may overlap.
            data.resize(entry.size);
            const ssize_t n = ::pread(reader, data.data(), data.size(),
                                      static_cast<off_t>(entry.offset + header));
            if (n != static_cast<ssize_t>(data.size())) {
                if (n >= 0) {
                    // A short read sets no errno of its own.
                    errno = EIO;
                }
                return false;
            }
            entry.offset = offset;
            if (!write_at(offset + header, data.data(), data.size())) {
                return false;
            }
        }
        if (!write_local_header(entry)) {
            return false;
        }
        offset += header + entry.size;
    }
    directory_offset_ = offset;
    // Marks the group as full: bytes() then subtracts nothing, and another finish() only
    // publishes.
    group_used_ = group_samples_;
    if (!write_directory()) {
        return false;
    }
    // Cuts off what is left of the old directory. Readers look for the end record from the file's
    // end and could otherwise find the old one.
    return ::ftruncate(fd_, static_cast<off_t>(end_)) == 0;
}

}  // namespace host
