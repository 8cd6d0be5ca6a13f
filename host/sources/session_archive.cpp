/*
 * Reads float samples out of a zip archive and turns them into codes. minizip's file calls are
 * routed to the recording's reads by offset, with a position for each opened archive, so archives
 * can share one descriptor. ChannelCursor walks its chunks in order: it opens a member, drains it,
 * closes it and goes on to the next.
 */
#include "host/sources/session_archive.h"

#include <algorithm>
#include <cstring>

namespace host {

namespace {

// minizip's view of the recording: each archive handle a position of its own over the shared
// descriptor.
struct ArchiveView {
    // Not owned: the recording must outlive the archive handle and stay at the same address.
    const RecordingFile* file = nullptr;
    std::uint64_t at = 0;
};

voidpf view_open(voidpf opaque, const void* /*name*/, int /*mode*/) {
    return new ArchiveView{static_cast<const RecordingFile*>(opaque), 0};
}
uLong view_read(voidpf /*opaque*/, voidpf stream, void* into, uLong bytes) {
    auto* view = static_cast<ArchiveView*>(stream);
    const long got = view->file->read_at(view->at, into, bytes);
    if (got <= 0) {
        // A read error and the end of the file both reach minizip as no bytes.
        return 0;
    }
    view->at += static_cast<std::uint64_t>(got);
    return static_cast<uLong>(got);
}
uLong view_write(voidpf /*opaque*/, voidpf /*stream*/, const void* /*from*/, uLong /*bytes*/) {
    return 0;
}
ZPOS64_T view_tell(voidpf /*opaque*/, voidpf stream) {
    return static_cast<ArchiveView*>(stream)->at;
}
long view_seek(voidpf /*opaque*/, voidpf stream, ZPOS64_T offset, int origin) {
    auto* view = static_cast<ArchiveView*>(stream);
    const std::uint64_t base = origin == ZLIB_FILEFUNC_SEEK_SET   ? 0
                               : origin == ZLIB_FILEFUNC_SEEK_CUR ? view->at
                                                                  : view->file->size();
    // The position is not checked against the size; past the end, the next read simply gives
    // nothing.
    view->at = base + offset;
    return 0;
}
int view_close(voidpf /*opaque*/, voidpf stream) {
    delete static_cast<ArchiveView*>(stream);
    return 0;
}
int view_error(voidpf /*opaque*/, voidpf /*stream*/) {
    return 0;
}

}  // namespace

const MinizipCalls& minizip() {
    return *minizip_calls(nullptr);
}

unzFile open_archive(const RecordingFile& file) {
    // The cast only fits the pointer into minizip's untyped field; view_open makes it const again.
    zlib_filefunc64_def functions{
        &view_open, &view_read,  &view_write, &view_tell,
        &view_seek, &view_close, &view_error, const_cast<RecordingFile*>(&file)};
    return minizip().open2_64(file.path().c_str(), &functions);
}

std::size_t ChannelCursor::read(std::span<std::uint8_t> codes, std::string* error) {
    std::size_t done = 0;
    while (done < codes.size()) {
        if (!open_ && !open_member(error)) {
            break;
        }
        if (left_ == 0) {
            // Closing a fully read member checks its CRC, so a damaged one is noticed only after
            // its codes were handed out. If the codes fill up just as the member ends, the close
            // waits for the next call.
            const int closed = minizip().close_current_file(archive_);
            open_ = false;
            if (closed != UNZ_OK) {
                *error = "a member of the archive fails its check (" + std::to_string(closed) + ")";
                break;
            }
            ++member_;
            continue;
        }
        // The least of what the member has left, what the codes still need and what the buffer can
        // hold. With 3 codes to go and 2 bytes carried, the need is 3 * 4 - 2 = 10 bytes.
        const std::size_t wanted = std::min<std::uint64_t>(
            {left_, (codes.size() - done) * sizeof(float) - carry_, bytes_.size() - carry_});
        const int got = minizip().read_current_file(archive_, bytes_.data() + carry_,
                                                    static_cast<unsigned>(wanted));
        if (got <= 0) {
            *error = got == 0 ? "a member of the archive ends before the size it claims"
                              : "a member of the archive is damaged (" + std::to_string(got) + ")";
            break;
        }
        left_ -= static_cast<std::uint64_t>(got);
        const std::size_t have = carry_ + static_cast<std::size_t>(got);
        const std::size_t whole = have / sizeof(float);
        for (std::size_t n = 0; n < whole; ++n) {
            float volts = 0;
            std::memcpy(&volts, bytes_.data() + n * sizeof(float), sizeof volts);
            codes[done++] = code_(volts);
        }
        // A read may cut a float: 10 bytes make 2 floats and carry 2 bytes. The carry is kept
        // across members too, so a float split between two chunks is joined.
        carry_ = have - whole * sizeof(float);
        std::memmove(bytes_.data(), bytes_.data() + whole * sizeof(float), carry_);
    }
    return done;
}

bool ChannelCursor::open_member(std::string* error) {
    if (member_ >= chunks_.size()) {
        *error = "the archive ends early";
        return false;
    }
    unz64_file_pos position = chunks_[member_].position;
    if (minizip().go_to_file_pos64(archive_, &position) != UNZ_OK ||
        minizip().open_current_file(archive_) != UNZ_OK) {
        *error = "a member of the archive cannot be opened";
        return false;
    }
    // Set only once both calls have succeeded, so after a failure the next read tries the same
    // member again.
    open_ = true;
    left_ = chunks_[member_].bytes;
    return true;
}
}  // namespace host
