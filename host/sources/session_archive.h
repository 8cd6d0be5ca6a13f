// A sigrok session's archive read through the recording's one descriptor (minizip's file
// functions over pread), and one channel's members read in turn by a handle of its own.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/common/minizip_calls.h"
#include "host/sources/streamed_replay.h"

namespace host {

struct Chunk {
    std::uint64_t number = 0;
    unz64_file_pos position{};
    std::uint64_t bytes = 0;
};

// minizip's functions, opened by whoever made the archive's first handle (minizip_calls), so
// that every handle has them.
const MinizipCalls& minizip();

// A handle on the archive that reads it through `file`'s descriptor; null when minizip reads no
// archive there. `file` outlives the handle; minizip_calls has opened minizip.
unzFile open_archive(const RecordingFile& file);

// One channel's members read in turn, a sample at a time into codes.
class ChannelCursor {
  public:
    ChannelCursor(unzFile archive, std::vector<Chunk> chunks, FloatToCode code)
        : archive_(archive), chunks_(std::move(chunks)), code_(std::move(code)) {}
    ~ChannelCursor() {
        close_member();
        minizip().close(archive_);
    }
    ChannelCursor(const ChannelCursor&) = delete;
    ChannelCursor& operator=(const ChannelCursor&) = delete;

    // The next codes.size() codes; fewer only when the archive fails, with the reason.
    std::size_t read(std::span<std::uint8_t> codes, std::string* error);

    void rewind() {
        close_member();
        member_ = 0;
        carry_ = 0;
    }

  private:
    bool open_member(std::string* error);
    void close_member() {
        if (open_) {
            minizip().close_current_file(archive_);
            open_ = false;
        }
    }

    unzFile archive_;
    std::vector<Chunk> chunks_;
    FloatToCode code_;
    std::size_t member_ = 0;
    bool open_ = false;
    std::uint64_t left_ = 0;  // bytes of the open member not yet read
    std::vector<std::uint8_t> bytes_ = std::vector<std::uint8_t>(64 * 1024);
    std::size_t carry_ = 0;  // bytes of a sample cut by a read
};

}  // namespace host
