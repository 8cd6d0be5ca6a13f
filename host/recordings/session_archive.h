// The zip archive of a sigrok session, written so that it is whole at every moment and each
// second of it costs the same however long it has grown.
//
// The channels' samples go in groups of members ("analog-1-N-G", float32), one member per channel
// and group, each given room for a whole group's samples when the group begins (left as a hole
// in the file until written). Samples are written
// into that room, and publish() then brings the group's sizes and checksums up to date in place:
// a few hundred bytes, whatever the archive's length. Only when a group is full is the directory
// written anew, after it, once per group. The directory of the archive stays at its end, and the
// room a group did not use is taken off when the archive is finished. Every member is in zip64
// form, so the archive may grow past 4 GiB.
//
// A run killed at any moment leaves the archive as it stood at the last publish(): only the
// writing of a new group's directory (well under a millisecond, once per group) leaves a moment
// in which its end is not yet there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace host {

class SessionArchive {
  public:
    struct Member {
        std::string name;
        std::string bytes;
    };

    // Writes `fixed` (the version and metadata members) into the empty file `fd` (which stays
    // the caller's) and makes it a whole archive with no samples yet. Null, errno set, on a
    // write error.
    // The first group has room for `first_group_samples` a channel, each next one for twice as
    // many as the one before, up to `max_group_samples`: few groups, and little room unused.
    static std::unique_ptr<SessionArchive> create(int fd, std::size_t channels,
                                                  std::size_t first_group_samples,
                                                  std::size_t max_group_samples,
                                                  const std::vector<Member>& fixed);
    ~SessionArchive();
    SessionArchive(const SessionArchive&) = delete;
    SessionArchive& operator=(const SessionArchive&) = delete;

    // `count` frames of every channel's sample, `channels` floats a frame, written at once but
    // part of the archive only from the next publish(). False, errno set, on a write error.
    bool append(const float* frames, std::size_t count);
    // Makes every sample appended so far part of the archive.
    bool publish();
    // Publishes and takes off the unused room of the last group.
    bool finish();

    // The archive's length once finished: what is written, less the open group's unused room.
    [[nodiscard]] std::uint64_t bytes() const {
        return groups_ == 0 ? end_
                            : end_ - (group_samples_ - group_used_) * channels_ * sizeof(float);
    }

  private:
    struct Entry {
        std::string name;
        std::uint64_t offset = 0;  // of its local header
        std::uint64_t size = 0;
        std::uint32_t crc = 0;
    };

    SessionArchive(int fd, std::size_t channels, std::size_t first_group_samples,
                   std::size_t max_group_samples);
    bool write_at(std::uint64_t offset, const void* data, std::size_t size);
    bool write_member(const Member& member);
    bool begin_group();
    void put_member_fields(std::string& out, const Entry& entry, std::uint16_t extra_bytes) const;
    bool write_local_header(const Entry& entry);
    bool write_directory();
    bool move_last_group_down(int reader);
    [[nodiscard]] std::string directory_entry(const Entry& entry) const;

    int fd_;
    std::size_t channels_;
    std::size_t group_samples_;  // the room of the open group
    std::size_t max_group_samples_;
    std::uint16_t dos_time_ = 0;
    std::uint16_t dos_date_ = 0;
    std::vector<Entry> entries_;          // every member; the open group's are the last
    std::size_t group_first_ = 0;         // index in entries_ of the open group's first member
    std::size_t group_used_ = 0;          // samples per channel in the open group
    std::size_t groups_ = 0;              // begun so far
    std::uint64_t directory_offset_ = 0;  // where the directory starts
    std::uint64_t end_ = 0;               // of the archive (the end of its directory)
    std::vector<float> scratch_;          // one channel's samples of an append
};

}  // namespace host
