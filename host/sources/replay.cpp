/*
 * Opens a recording as a sample feed. open_replay passes the path, channel, rate and range to
 * play_channel along with open_frames, which picks the block reader by the file's form and moves
 * the open file into it. A file that does not fit its form is described by its first bytes in the
 * reason.
 */
#include "host/sources/replay.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "host/common/file_formats.h"
#include "host/sources/streamed_replay.h"

namespace host {

namespace {

// What the start of a file looks like, for a message: text or bytes.
std::string describe_start(const std::vector<std::uint8_t>& bytes) {
    // Up to 16 bytes decide between text and bytes; one unprintable byte among them is enough for
    // the hex form. An empty start counts as bytes.
    const std::size_t shown = std::min<std::size_t>(bytes.size(), 16);
    bool text = shown > 0;
    for (std::size_t n = 0; n < shown; ++n) {
        text = text && ((bytes[n] >= 0x20 && bytes[n] < 0x7F) || bytes[n] == '\n' ||
                        bytes[n] == '\r' || bytes[n] == '\t');
    }
    if (text) {
        std::string start(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(shown));
        // Line ends and tabs become spaces, which keeps the message on one line.
        std::replace_if(
            start.begin(), start.end(), [](char c) { return c < 0x20; }, ' ');
        return "text beginning \"" + start + "\"";
    }
    std::string hex = "bytes beginning";
    for (std::size_t n = 0; n < std::min<std::size_t>(shown, 8); ++n) {
        // Room for a space, two hex digits and the closing zero.
        char pair[4];
        std::snprintf(pair, sizeof pair, " %02X", bytes[n]);
        hex += pair;
    }
    return hex;
}

bool starts_with(const std::vector<std::uint8_t>& bytes, std::string_view magic) {
    return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
}

// The reader of the file's form.
std::unique_ptr<FrameBlocks> open_frames(RecordingFile file, std::string* error) {
    const std::vector<std::uint8_t>& start = file.start();
    const std::string path = file.path();
    switch (replay_format_of(path, start)) {
        case FileFormatId::wav: {
            // Described before the move, because `start` refers to bytes inside `file`.
            const std::string found = describe_start(start);
            return open_wav_blocks(std::move(file), found, error);
        }
        case FileFormatId::csv:
            // Read as it plays, by host/sources/csv_replay.h.
            *error = "recording \"" + path + "\" is CSV: it has a reader of its own";
            return nullptr;
        case FileFormatId::sigrok:
            // Zip files begin with these two letters; the form may have been chosen by the file's
            // name alone.
            if (!starts_with(start, "PK")) {
                *error = "recording \"" + path + "\" is no sigrok session (a zip file); found " +
                         describe_start(start);
                return nullptr;
            }
            return open_session_blocks(std::move(file), error);
        case FileFormatId::raw:
            break;
    }
    return open_raw_blocks(std::move(file), error);
}

}  // namespace

std::shared_ptr<machine::SampleFeed> open_replay(const SourceWords& words, std::string* error) {
    // The readers write their reason without checking the pointer, so they get a local string and
    // the caller may pass a null `error`.
    std::string reason;
    std::shared_ptr<machine::SampleFeed> feed =
        play_channel(words.path, {words.channel, words.channel_name}, words.rate_hz,
                     words.description.range, &open_frames, &reason);
    if (!feed && error != nullptr) {
        *error = std::move(reason);
    }
    return feed;
}

}  // namespace host
