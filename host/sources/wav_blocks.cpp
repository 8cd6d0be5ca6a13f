// A WAV (or another file libsndfile reads) replayed as it plays: frames read in blocks.
#include <sndfile.h>

#include <algorithm>
#include <vector>

#include "host/sources/streamed_replay.h"

namespace host {

namespace {

// Frames a read takes at most, so that a file of many channels needs no more than 1 MiB.
constexpr std::size_t kMostSamplesARead = 256 * 1024;

class WavBlocks final : public CodeBlocks {
  public:
    WavBlocks(SNDFILE* file, const SF_INFO& info, unsigned channel, FloatToCode code)
        : file_(file),
          channels_(static_cast<std::size_t>(info.channels)),
          channel_(channel),
          length_(static_cast<std::uint64_t>(info.frames)),
          code_(std::move(code)),
          samples_(std::max<std::size_t>(kMostSamplesARead / channels_, 1) * channels_) {}
    ~WavBlocks() override { sf_close(file_); }
    WavBlocks(const WavBlocks&) = delete;
    WavBlocks& operator=(const WavBlocks&) = delete;

    [[nodiscard]] std::uint64_t length() const override { return length_; }

    std::size_t read(std::span<std::uint8_t> codes, std::string* error) override {
        std::size_t done = 0;
        while (done < codes.size()) {
            const std::size_t frames = std::min(codes.size() - done, samples_.size() / channels_);
            const sf_count_t got =
                sf_readf_float(file_, samples_.data(), static_cast<sf_count_t>(frames));
            if (got <= 0) {
                const char* why = sf_strerror(file_);
                *error =
                    sf_error(file_) != SF_ERR_NO_ERROR ? std::string(why) : "the file ends early";
                break;
            }
            for (sf_count_t n = 0; n < got; ++n) {
                codes[done++] = code_(samples_[static_cast<std::size_t>(n) * channels_ + channel_]);
            }
        }
        return done;
    }

    bool rewind(std::string* error) override {
        if (sf_seek(file_, 0, SEEK_SET) != 0) {
            *error = std::string("cannot go back to the start: ") + sf_strerror(file_);
            return false;
        }
        return true;
    }

  private:
    SNDFILE* file_;
    std::size_t channels_;
    std::size_t channel_;
    std::uint64_t length_;
    FloatToCode code_;
    std::vector<float> samples_;
};

}  // namespace

std::unique_ptr<CodeBlocks> open_wav_blocks(const std::string& path, unsigned channel,
                                            FloatToCode code, double* rate_hz,
                                            const std::string& found, std::string* error) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        *error = "recording \"" + path + "\" is no WAV file libsndfile reads (" +
                 sf_strerror(nullptr) + "); found " + found;
        return nullptr;
    }
    if (channel >= static_cast<unsigned>(info.channels) || info.frames <= 0) {
        sf_close(file);
        *error = "recording \"" + path + "\" has " + std::to_string(info.channels) +
                 " channel(s) of " + std::to_string(info.frames) + " frame(s), none #" +
                 std::to_string(channel);
        return nullptr;
    }
    if (!info.seekable || info.frames == SF_COUNT_MAX) {
        sf_close(file);
        *error = "recording \"" + path + "\" is a WAV of no known length: it cannot be replayed";
        return nullptr;
    }
    *rate_hz = static_cast<double>(info.samplerate);
    return std::make_unique<WavBlocks>(file, info, channel, std::move(code));
}

}  // namespace host
