// A sigrok session (srzip) replayed as it plays, read with minizip rather than loaded whole by
// libsigrok: the archive's "metadata" names the devices, their rate and analog channels
// ("analogK=NAME"); channel K's samples are the members "analog-D-K-1", "analog-D-K-2", ..., 32-bit
// floats in volts. What the metadata claims is checked before anything is read: an absurd count
// is refused, not believed.
#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "host/common/input_scale.h"
#include "host/sources/session_archive.h"
#include "host/sources/sigrok_metadata.h"
#include "host/sources/sigrok_rate.h"

namespace host {

namespace {

constexpr std::uint64_t kMostMetadataBytes = 64 * 1024;
// A device of libsigrok has a few dozen channels; a session that claims more is no session.
constexpr std::uint64_t kMostAnalogChannels = 4096;
// Members of one channel; the index of them takes 32 bytes each.
constexpr std::size_t kMostChunks = 1U << 20;

// "123" as a number; nullopt for anything else (signs, spaces, nothing, too many digits).
std::optional<std::uint64_t> plain_number(std::string_view text) {
    // The nine-digit limit keeps the value at 999999999 or less, so the arithmetic below cannot
    // overflow. Leading zeros pass: "007" gives 7.
    if (text.empty() || text.size() > 9 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (char c : text) {
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

// The member `name` whole, when it is there and no larger than `most` bytes.
std::optional<std::string> small_member(unzFile archive, const char* name, std::uint64_t most,
                                        std::string* why) {
    // Locating a member makes it the handle's current one, and the info, open and read calls that
    // follow all act on it. The size is compared with `most` before the string is allocated, so a
    // huge claim costs no memory.
    unz_file_info64 info{};
    if (minizip().locate_file(archive, name, 1) != UNZ_OK ||
        minizip().get_current_file_info64(archive, &info, nullptr, 0, nullptr, 0, nullptr, 0) !=
            UNZ_OK) {
        *why = std::string("it has no member \"") + name + "\"";
        return std::nullopt;
    }
    if (info.uncompressed_size > most || minizip().open_current_file(archive) != UNZ_OK) {
        *why = std::string("its \"") + name + "\" is " + std::to_string(info.uncompressed_size) +
               " bytes, more than a session's";
        return std::nullopt;
    }
    // The string has the size the archive states and one read must fill it; a negative result or a
    // short count is a failure. An empty member skips the read and yields an empty string.
    std::string text(static_cast<std::size_t>(info.uncompressed_size), '\0');
    const int got = text.empty() ? 0
                                 : minizip().read_current_file(archive, text.data(),
                                                               static_cast<unsigned>(text.size()));
    // Closed before the result is judged, so neither outcome leaves a member open on the handle.
    minizip().close_current_file(archive);
    if (got < 0 || static_cast<std::size_t>(got) != text.size()) {
        *why = std::string("its \"") + name + "\" cannot be read";
        return std::nullopt;
    }
    return text;
}

// One "analogK=NAME" entry joined with the device number and rate of its group. `device` and
// `number` rebuild the member names in chunks_of; the place in the sorted vector, not `number`, is
// the channel index the rest of the host uses.
struct AnalogChannel {
    std::uint64_t device = 0;
    std::uint64_t number = 0;  // K of "analogK"
    std::string name;
    // 0 when the group has no samplerate or it does not parse.
    double rate_hz = 0;
};

// The analog channels the metadata names, device by device, in the order of their numbers.
std::optional<std::vector<AnalogChannel>> analog_channels_of(const std::string& metadata,
                                                             std::string* why) {
    const std::optional<std::vector<KeyFileGroup>> groups = read_key_file(metadata, why);
    if (!groups) {
        return std::nullopt;
    }
    // Keyed by the parsed number, so devices come out in ascending order whatever the order of
    // their groups, and "device 1" and "device 01" add to the same list.
    std::map<std::uint64_t, std::vector<AnalogChannel>> devices;
    bool absurd = false;
    for (auto group = groups->begin(); group != groups->end() && !absurd; ++group) {
        const std::string_view section(group->name);
        // "device " is seven characters, so "device 12" leaves "12" to parse. Groups of other
        // names are passed over, not refused.
        const std::optional<std::uint64_t> device =
            section.rfind("device ", 0) == 0 ? plain_number(section.substr(7)) : std::nullopt;
        if (!device) {
            continue;
        }
        // The claimed total serves only as a limit check; the channels themselves come from the
        // entries below.
        if (const std::optional<std::string_view> total = group->value("total analog")) {
            const std::optional<std::uint64_t> claimed = plain_number(*total);
            if (!claimed || *claimed > kMostAnalogChannels) {
                *why = "its metadata claims \"total analog=" + std::string(*total) +
                       "\", more than the " + std::to_string(kMostAnalogChannels) +
                       " a session can hold";
                absurd = true;
            }
        }
        const double rate_hz = static_cast<double>(
            parse_sigrok_rate(group->value("samplerate").value_or("")).value_or(0));
        for (const auto& [key, label] : group->entries) {
            const std::string_view name(key);
            // "analog12" gives 12, while "analog" alone leaves an empty text and is passed over.
            // "total analog" does not start with the word, so it is no channel either.
            const std::optional<std::uint64_t> number =
                name.rfind("analog", 0) == 0 ? plain_number(name.substr(6)) : std::nullopt;
            if (!number) {
                continue;
            }
            devices[*device].push_back(AnalogChannel{*device, *number, label, rate_hz});
        }
        // Counted per device, over all groups that parse to its number. The lookup also makes an
        // empty list for a device without analog channels, which adds nothing to the result.
        if (devices[*device].size() > kMostAnalogChannels) {
            *why = "its metadata names more than " + std::to_string(kMostAnalogChannels) +
                   " analog channels";
            absurd = true;
        }
    }
    if (absurd) {
        return std::nullopt;
    }
    std::vector<AnalogChannel> channels;
    for (auto& [device, analog] : devices) {
        // Numeric order puts analog2 before analog10, which sorting the keys as text would not.
        std::sort(analog.begin(), analog.end(), [](const AnalogChannel& a, const AnalogChannel& b) {
            return a.number < b.number;
        });
        channels.insert(channels.end(), analog.begin(), analog.end());
    }
    return channels;
}

// A member's size, from its zip64 extra field when the 32-bit one says "see there" (minizip 1.1
// leaves that field unread when it lists the members).
std::uint64_t zip64_size(const unz_file_info64& info, const std::uint8_t* extra) {
    constexpr std::uint64_t kSeeZip64 = 0xFFFFFFFF;
    // The archive states the length of the whole extra field, but the caller's buffer holds 256
    // bytes at most, so the walk is bounded by the smaller of the two.
    const std::size_t extra_bytes = std::min<std::size_t>(info.size_file_extra, 256);
    if (info.uncompressed_size != kSeeZip64) {
        return info.uncompressed_size;
    }
    // Each record is a two-byte id, a two-byte payload size, both low byte first, and then the
    // payload. The condition keeps the four header bytes inside the buffer.
    for (std::size_t at = 0; at + 4 <= extra_bytes;) {
        const unsigned id = extra[at] | (unsigned{extra[at + 1]} << 8);
        const std::size_t size = extra[at + 2] | (std::size_t{extra[at + 3]} << 8);
        // Record 1 is the zip64 one; when the 32-bit size is the marker, its first eight bytes are
        // the uncompressed size. All eight must lie within the bytes held.
        if (id == 0x0001 && size >= 8 && at + 4 + 8 <= extra_bytes) {
            std::uint64_t bytes = 0;
            // Built from the highest byte down, as the field is stored low byte first: 00 00 00 00
            // 01 00 00 00 becomes 4294967296.
            for (int n = 7; n >= 0; --n) {
                bytes = (bytes << 8) | extra[at + 4 + static_cast<std::size_t>(n)];
            }
            return bytes;
        }
        // Steps over header and payload: a record at 0 with a payload of 5 puts the next at 9.
        // Even an empty payload moves on by 4, so the loop ends.
        at += 4 + size;
    }
    // With no usable record the marker itself is returned. 4294967295 is no multiple of 4, so
    // chunks_of refuses such a member instead of taking it as a length.
    return info.uncompressed_size;
}

// The members "analog-D-K-C" of one channel, in the order of C.
std::optional<std::vector<Chunk>> chunks_of(unzFile archive, const AnalogChannel& channel,
                                            std::string* why) {
    // The closing dash keeps channels apart: "analog-0-1-" does not match "analog-0-12-3".
    const std::string prefix =
        "analog-" + std::to_string(channel.device) + "-" + std::to_string(channel.number) + "-";
    std::vector<Chunk> chunks;
    // Walks the whole directory and so moves the handle's current member; the caller must not be
    // reading a member through the same handle.
    for (int at = minizip().go_to_first_file(archive); at == UNZ_OK;
         at = minizip().go_to_next_file(archive)) {
        char name[64] = {};
        unz_file_info64 info{};
        std::uint8_t extra[256] = {};
        // minizip ends a name with a NUL only when it is shorter than the room: longer ones are
        // no member of ours, and are passed over before they are read as text.
        if (minizip().get_current_file_info64(archive, &info, name, sizeof name - 1, extra,
                                              sizeof extra, nullptr, 0) != UNZ_OK ||
            info.size_filename >= sizeof name - 1 ||
            std::strncmp(name, prefix.c_str(), prefix.size()) != 0) {
            continue;
        }
        // Must come before the sample check and the Chunk below, which both rely on the real size.
        info.uncompressed_size = zip64_size(info, extra);
        // What follows the prefix must be digits alone: "analog-0-1-12" gives 12, and a name that
        // stops at the prefix is passed over.
        const std::optional<std::uint64_t> number = plain_number(name + prefix.size());
        if (!number) {
            continue;
        }
        // A sample is four bytes: 4096 bytes are 1024 samples, 4098 are refused.
        if (info.uncompressed_size % sizeof(float) != 0) {
            *why = "its member \"" + std::string(name) + "\" holds " +
                   std::to_string(info.uncompressed_size) + " bytes, no whole number of samples";
            return std::nullopt;
        }
        if (chunks.size() == kMostChunks) {
            *why = "channel " + channel.name + " comes in more than " +
                   std::to_string(kMostChunks) + " members";
            return std::nullopt;
        }
        // The position lets a handle go back to this member without another search by name.
        Chunk chunk{*number, {}, info.uncompressed_size};
        minizip().get_file_pos64(archive, &chunk.position);
        chunks.push_back(chunk);
    }
    // The directory may list members in any order, but playback needs them by number, with 2
    // before 10.
    std::sort(chunks.begin(), chunks.end(),
              [](const Chunk& a, const Chunk& b) { return a.number < b.number; });
    return chunks;
}

// The session's analog channels, each read by a cursor of its own for each input that takes it.
class SessionBlocks final : public FrameBlocks {
  public:
    // Takes over `directory` and closes it at the end. The file stays behind a pointer because
    // open handles read through it, so its address must not change.
    SessionBlocks(std::unique_ptr<RecordingFile> file, unzFile directory,
                  std::vector<AnalogChannel> channels)
        : file_(std::move(file)), directory_(directory), channels_(std::move(channels)) {}
    // The cursors close their own handles first, then the directory is closed; file_ goes only
    // after this body, so each handle is closed while its descriptor still exists.
    ~SessionBlocks() override {
        lanes_.clear();
        minizip().close(directory_);
    }
    SessionBlocks(const SessionBlocks&) = delete;
    SessionBlocks& operator=(const SessionBlocks&) = delete;

    // Returns the index into channels_, not the K of "analogK". When two devices share a name, the
    // first in device order is taken. The names passed on the way are gathered for the error.
    std::optional<unsigned> channel_named(const std::string& name, std::string* error) override {
        std::string names;
        for (std::size_t n = 0; n < channels_.size(); ++n) {
            if (channels_[n].name == name) {
                return static_cast<unsigned>(n);
            }
            names += (n == 0 ? "" : ", ") + channels_[n].name;
        }
        *error = "recording \"" + file_->path() + "\" has no analog channel " + name + " (it has " +
                 (names.empty() ? std::string("none") : names) + ")";
        return std::nullopt;
    }
    // Besides giving the clock, this fills chunks_[channel], which add_lane hands to its cursor.
    // It must therefore succeed for a channel before a lane is added on it, or that lane gets an
    // empty list.
    std::optional<ChannelClock> clock_of(unsigned channel, std::string* error) override {
        const std::string session = "recording \"" + file_->path() + "\"";
        if (channel >= channels_.size()) {
            *error = session + " holds " + std::to_string(channels_.size()) +
                     " analog channel(s), none #" + std::to_string(channel);
            return std::nullopt;
        }
        const AnalogChannel& wanted = channels_[channel];
        std::string why;
        // Goes through the directory handle, so the lanes, which have handles of their own, keep
        // their places.
        std::optional<std::vector<Chunk>> chunks = chunks_of(directory_, wanted, &why);
        if (!chunks || chunks->empty()) {
            *error = chunks ? session + " has no samples of channel " + wanted.name
                            : session + " is no sigrok session: " + why;
            return std::nullopt;
        }
        // The length is in samples, summed over the members: 4096 and 2048 bytes give 1024 + 512 =
        // 1536.
        ChannelClock clock{0, wanted.rate_hz};
        for (const Chunk& chunk : *chunks) {
            clock.length += chunk.bytes / sizeof(float);
        }
        chunks_[channel] = std::move(*chunks);
        return clock;
    }
    [[nodiscard]] FloatToCode code_for(std::optional<ValueSpan> range) const override {
        const ValueSpan span = range.value_or(ValueSpan{});
        // The scale is held by value inside the returned function, so it does not depend on this
        // object or on `range` afterwards.
        return [scale = InputScale{span.low, span.high}](float volts) { return scale.code(volts); };
    }
    bool add_lane(Lane lane, std::string* error) override {
        // A handle has one current member and one read position, so each lane opens its own, and
        // two inputs can take the same channel independently.
        unzFile archive = open_archive(*file_);
        if (archive == nullptr) {
            *error = "recording \"" + file_->path() + "\" cannot be read again by minizip";
            return false;
        }
        // The cursor now owns the handle and closes it. The member list is copied, so chunks_ can
        // serve further lanes on this channel.
        lanes_.push_back(
            std::make_unique<ChannelCursor>(archive, chunks_[lane.channel], std::move(lane.code)));
        return true;
    }
    void remove_last_lane() override { lanes_.pop_back(); }
    [[nodiscard]] std::size_t lane_count() const override { return lanes_.size(); }

    // lanes[k] is filled by the k-th lane added, so there must be no more spans than lanes. The
    // result is what every lane delivered: 4096, 4096 and 1000 codes give 1000. No spans give 0.
    std::size_t read(std::span<const std::span<std::uint8_t>> lanes, std::string* error) override {
        std::size_t done = lanes.empty() ? 0 : lanes[0].size();
        for (std::size_t k = 0; k < lanes.size(); ++k) {
            done = std::min(done, lanes_[k]->read(lanes[k], error));
        }
        return done;
    }
    // Only resets the cursors' positions, which reads nothing, so it has no failure to report.
    bool rewind(std::string* /*error*/) override {
        for (const std::unique_ptr<ChannelCursor>& lane : lanes_) {
            lane->rewind();
        }
        return true;
    }

  private:
    std::unique_ptr<RecordingFile> file_;  // where the handles read
    unzFile directory_;                    // the metadata and the members' list
    std::vector<AnalogChannel> channels_;
    // Keyed by the index into channels_ and filled by clock_of.
    std::map<unsigned, std::vector<Chunk>> chunks_;  // of the channels asked for
    std::vector<std::unique_ptr<ChannelCursor>> lanes_;
};

}  // namespace

std::unique_ptr<FrameBlocks> open_session_blocks(RecordingFile file, std::string* error) {
    // Moved to the heap before a handle is opened on it: the handle reads through this object, and
    // later only the pointer moves.
    auto owned = std::make_unique<RecordingFile>(std::move(file));
    const std::string session = "recording \"" + owned->path() + "\"";
    std::string why;
    // Must succeed before open_archive or any minizip() call, which use the functions it opens.
    if (minizip_calls(&why) == nullptr) {
        *error = session + " cannot be read: " + why;
        return nullptr;
    }
    unzFile archive = open_archive(*owned);
    if (archive == nullptr) {
        *error = session + " is no sigrok session (a zip archive minizip cannot read)";
        return nullptr;
    }
    const std::optional<std::string> metadata =
        small_member(archive, "metadata", kMostMetadataBytes, &why);
    std::optional<std::vector<AnalogChannel>> channels;
    if (metadata) {
        channels = analog_channels_of(*metadata, &why);
    }
    // `why` comes from whichever step failed, the member or its contents. No SessionBlocks exists
    // yet to own the handle, so it is closed here, before `owned` goes.
    if (!channels) {
        minizip().close(archive);
        *error = session + " is no sigrok session: " + why;
        return nullptr;
    }
    // From here the SessionBlocks closes the handle. A session without analog channels still
    // opens; asking for a channel by name then fails.
    return std::make_unique<SessionBlocks>(std::move(owned), archive, std::move(*channels));
}

}  // namespace host
