// WAV through libsndfile: 8 channels of unsigned 8-bit PCM. The header is brought up to date after
// every chunk, so a file cut short is at most one chunk behind its header.
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/recordings/recording_formats.h"

namespace host {

namespace {

// Four seconds of TOVA's 1 kHz tick a chunk.
constexpr std::size_t kChunkFrames = 4096;

class WavRecording final : public FrameRecording {
  public:
    WavRecording(std::unique_ptr<OutputFile> output, machine::Machine& machine)
        : FrameRecording(output->path(), machine, kChunkFrames),
          output_(std::move(output)),
          fd_(output_->fd()) {}
    ~WavRecording() override {
        if (file_ != nullptr) {
            sf_close(file_);
        }
    }
    WavRecording(const WavRecording&) = delete;
    WavRecording& operator=(const WavRecording&) = delete;

  private:
    // The header needs the rate, known only from the first conversion on: the file is opened for
    // libsndfile with the first frames.
    bool open_sound_file() {
        SF_INFO info{};
        info.samplerate = static_cast<int>(frame_rate_hz());
        info.channels = static_cast<int>(kInputs);
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_U8;
        file_ = sf_open_fd(fd_, SFM_WRITE, &info, SF_FALSE);
        if (file_ == nullptr) {
            fail(sf_strerror(nullptr));
            return false;
        }
        return true;
    }

    void take_frames(const Frame* frames, std::size_t count, bool finishing) override {
        if (file_ == nullptr && !open_sound_file()) {
            return;
        }
        const auto bytes = static_cast<sf_count_t>(count * kInputs);
        errno = 0;
        const sf_count_t written = count == 0 ? 0 : sf_write_raw(file_, frames, bytes);
        const int write_errno = errno;
        sf_command(file_, SFC_UPDATE_HEADER_NOW, nullptr, 0);
        struct stat st {};
        if (::fstat(fd_, &st) == 0) {
            status_.bytes = static_cast<std::uint64_t>(st.st_size);
        }
        if (written != bytes) {
            // libsndfile keeps no reason of its own for a short write: the system's is the one.
            fail(write_errno != 0 ? std::strerror(write_errno) : sf_strerror(file_));
            return;
        }
        if (finishing) {
            sf_close(file_);
            file_ = nullptr;
        }
    }

    std::unique_ptr<OutputFile> output_;  // closed after libsndfile is done with it
    int fd_;
    SNDFILE* file_ = nullptr;
};

}  // namespace

std::unique_ptr<Recording> make_wav_recording(std::unique_ptr<OutputFile> file,
                                              machine::Machine& machine) {
    return std::make_unique<WavRecording>(std::move(file), machine);
}

}  // namespace host
