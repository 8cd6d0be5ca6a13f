// A WAV (or another file libsndfile reads) replayed as it plays: frames read in blocks, every
// channel an input takes from the same frames. libsndfile reads the file through the one
// descriptor of the recording, by offset.
#include <algorithm>
#include <vector>

#include "host/common/input_scale.h"
#include "host/common/sndfile_calls.h"
#include "host/sources/streamed_replay.h"

namespace host {

namespace {

// Frames a read takes at most, so that a file of many channels needs no more than 1 MiB.
constexpr std::size_t kMostSamplesARead = 256 * 1024;

// libsndfile's view of the recording: a position of its own over the shared descriptor.
struct VirtualFile {
    // Not owned. While the sound is being opened this is the parameter of open_wav_blocks,
    // afterwards WavBlocks::file_; it must be set again whenever the RecordingFile moves.
    const RecordingFile* file = nullptr;
    // Byte offset of the next read. It is kept here because read_at takes an offset, so each view
    // keeps its own place.
    sf_count_t at = 0;

    static VirtualFile& of(void* user) { return *static_cast<VirtualFile*>(user); }
    static sf_count_t length(void* user) { return static_cast<sf_count_t>(of(user).file->size()); }
    // Positions before the start are clamped to 0: in a file of 1000 bytes, -44 from the end gives
    // 956 and -2000 gives 0. There is no clamp at the end.
    static sf_count_t seek(sf_count_t offset, int whence, void* user) {
        VirtualFile& self = of(user);
        const sf_count_t base = whence == SEEK_SET   ? 0
                                : whence == SEEK_CUR ? self.at
                                                     : length(user);
        self.at = std::max<sf_count_t>(base + offset, 0);
        return self.at;
    }
    // A failed read and the end of the file both come out as 0 bytes, with the position unmoved. A
    // short read advances by what was got.
    static sf_count_t read(void* into, sf_count_t bytes, void* user) {
        VirtualFile& self = of(user);
        const long got =
            self.file->read_at(static_cast<std::uint64_t>(self.at), into,
                               static_cast<std::size_t>(std::max<sf_count_t>(bytes, 0)));
        if (got <= 0) {
            return 0;
        }
        self.at += got;
        return got;
    }
    // The sound is opened with SFM_READ; this only fills the table's slot.
    static sf_count_t write(const void* /*from*/, sf_count_t /*bytes*/, void* /*user*/) {
        return 0;
    }
    static sf_count_t tell(void* user) { return of(user).at; }
};

// The order is that of SF_VIRTUAL_IO's fields. The table holds no state, which comes through the
// user pointer, so one serves all recordings.
SF_VIRTUAL_IO virtual_io{&VirtualFile::length, &VirtualFile::seek, &VirtualFile::read,
                         &VirtualFile::write, &VirtualFile::tell};

class WavBlocks final : public KeptLanes {
  public:
    // Takes over `sound`. `info.channels` must be above 0, as it divides here. The buffer holds
    // whole frames: 3 channels give 87381 frames, 262143 samples; a frame larger than the limit
    // still gets room for one.
    WavBlocks(const SndfileCalls& sndfile, RecordingFile file, std::unique_ptr<VirtualFile> view,
              SNDFILE* sound, const SF_INFO& info)
        : sndfile_(sndfile),
          file_(std::move(file)),
          view_(std::move(view)),
          sound_(sound),
          channels_(static_cast<std::size_t>(info.channels)),
          clock_{static_cast<std::uint64_t>(std::max<sf_count_t>(info.frames, 0)),
                 static_cast<double>(info.samplerate)},
          samples_(std::max<std::size_t>(kMostSamplesARead / channels_, 1) * channels_) {
        // `file` has been moved from by now, so the view turns to the member. The view's own
        // address, which libsndfile holds, stays the same.
        view_->file = &file_;
    }
    // Closing comes before the members are destroyed, so the view and the file still exist if
    // libsndfile calls back.
    ~WavBlocks() override { sndfile_.close(sound_); }
    WavBlocks(const WavBlocks&) = delete;
    WavBlocks& operator=(const WavBlocks&) = delete;

    // All channels share one clock. A file of no frames passes open_wav_blocks and is refused
    // here, whatever the channel.
    std::optional<ChannelClock> clock_of(unsigned channel, std::string* error) override {
        if (channel >= channels_ || clock_.length == 0) {
            *error = "recording \"" + file_.path() + "\" has " + std::to_string(channels_) +
                     " channel(s) of " + std::to_string(clock_.length) + " frame(s), none #" +
                     std::to_string(channel);
            return std::nullopt;
        }
        return clock_;
    }
    [[nodiscard]] FloatToCode code_for(std::optional<ValueSpan> range) const override {
        return [range](float value) {
            return range ? code_of_volts(value, range->low, range->high)
                         : code_of_full_scale(value);
        };
    }
    // `lanes` may not outnumber the lanes added, since lanes_[k] is used unchecked. With no lanes
    // nothing is read and the position stays.
    std::size_t read(std::span<const std::span<std::uint8_t>> lanes, std::string* error) override {
        const std::size_t wanted = lanes.empty() ? 0 : lanes[0].size();
        std::size_t done = 0;
        while (done < wanted) {
            // In stereo the buffer holds 131072 frames, so a request for 200000 takes reads of
            // 131072 and 68928.
            const std::size_t frames = std::min(wanted - done, samples_.size() / channels_);
            const sf_count_t got =
                sndfile_.readf_float(sound_, samples_.data(), static_cast<sf_count_t>(frames));
            // A short count is no failure, the loop asks again; only zero or less stops it. Frames
            // already decoded still count in the result.
            if (got <= 0) {
                const char* why = sndfile_.strerror(sound_);
                *error = sndfile_.error(sound_) != SF_ERR_NO_ERROR ? std::string(why)
                                                                   : "the file ends early";
                break;
            }
            for (std::size_t k = 0; k < lanes.size(); ++k) {
                const Lane& lane = lanes_[k];
                for (sf_count_t n = 0; n < got; ++n) {
                    // Samples are interleaved: in stereo, channel 1 of frame 3 is sample 3 * 2 + 1
                    // = 7.
                    lanes[k][done + static_cast<std::size_t>(n)] =
                        lane.code(samples_[static_cast<std::size_t>(n) * channels_ + lane.channel]);
                }
            }
            done += static_cast<std::size_t>(got);
        }
        return done;
    }

    bool rewind(std::string* error) override {
        // sf_seek returns the new frame position, or -1 on failure, so only 0 is success.
        if (sndfile_.seek(sound_, 0, SEEK_SET) != 0) {
            *error = std::string("cannot go back to the start: ") + sndfile_.strerror(sound_);
            return false;
        }
        return true;
    }

  private:
    const SndfileCalls& sndfile_;
    RecordingFile file_;
    std::unique_ptr<VirtualFile> view_;
    SNDFILE* sound_;
    std::size_t channels_;
    ChannelClock clock_;
    std::vector<float> samples_;
};

}  // namespace

std::unique_ptr<FrameBlocks> open_wav_blocks(RecordingFile file, const std::string& found,
                                             std::string* error) {
    std::string why;
    const SndfileCalls* sndfile = sndfile_calls(&why);
    if (sndfile == nullptr) {
        *error = "recording \"" + file.path() + "\" cannot be read: " + why;
        return nullptr;
    }
    auto view = std::make_unique<VirtualFile>();
    view->file = &file;
    SF_INFO info{};
    // libsndfile reads the header through the view during this call, so view->file has to be set
    // already.
    SNDFILE* sound = sndfile->open_virtual(&virtual_io, SFM_READ, &info, view.get());
    if (sound == nullptr) {
        *error = "recording \"" + file.path() + "\" is no WAV file libsndfile reads (" +
                 sndfile->strerror(nullptr) + "); found " + found;
        return nullptr;
    }
    // Until WavBlocks takes the handle over, each refusal has to close it.
    if (info.channels <= 0) {
        sndfile->close(sound);
        *error = "recording \"" + file.path() + "\" has no channels";
        return nullptr;
    }
    // One of no frames is refused by the channel it is asked for.
    if (info.frames > 0 && (!info.seekable || info.frames == SF_COUNT_MAX)) {
        sndfile->close(sound);
        *error =
            "recording \"" + file.path() + "\" is a WAV of no known length: it cannot be replayed";
        return nullptr;
    }
    // Moving `view` leaves the VirtualFile where it is, so the pointer given to libsndfile stays
    // valid.
    return std::make_unique<WavBlocks>(*sndfile, std::move(file), std::move(view), sound, info);
}

}  // namespace host
