// WAV through libsndfile: 8 channels of unsigned 8-bit PCM at 1000 Hz, the facts in a broadcast
// WAV bext chunk and in INFO strings. The header is brought up to date after every chunk, so a
// file cut short is at most one chunk behind its header.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/common/sndfile_calls.h"
#include "host/recordings/recording_formats.h"

namespace host {

namespace {

// Four seconds a chunk.
constexpr std::size_t kChunkFrames = 4096;

template <std::size_t N>
void put_text(char (&field)[N], const std::string& text) {
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(N, text.size()));
}

class WavRecording final : public FrameRecording {
  public:
    WavRecording(std::unique_ptr<OutputFile> output, machine::Machine& machine,
                 const RecordingFacts& facts, const SndfileCalls& sndfile)
        : FrameRecording(output->path(), machine, facts, kChunkFrames),
          sndfile_(sndfile),
          output_(std::move(output)),
          fd_(output_->fd()) {}
    ~WavRecording() override {
        if (file_ != nullptr) {
            sndfile_.close(file_);
        }
    }
    WavRecording(const WavRecording&) = delete;
    WavRecording& operator=(const WavRecording&) = delete;

  private:
    // Opened with the first frames, when the first frame's time and the tick are known.
    bool open_sound_file() {
        SF_INFO info{};
        info.samplerate = static_cast<int>(kFrameRateHz);
        info.channels = static_cast<int>(kInputs);
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_U8;
        errno = 0;
        file_ = sndfile_.open_fd(fd_, SFM_WRITE, &info, SF_FALSE);
        if (file_ == nullptr) {
            fail(errno != 0 ? std::strerror(errno) : sndfile_.strerror(nullptr));
            return false;
        }
        write_facts();
        write_info_strings();
        return true;
    }

    void write_facts() {
        const RecordingFacts& f = facts();
        const std::string first = machine_seconds(first_frame());
        const std::string summary = facts_summary(f) + "; frame 0 at machine time " + first +
                                    " s; tick " + tick_rate_text(machine()) + " Hz";
        const std::string start = iso8601_utc(f.start_utc);
        SF_BROADCAST_INFO bext{};
        put_text(bext.description, summary);
        put_text(bext.originator, f.program);
        put_text(bext.originator_reference, std::string("machine time ") + first + " s");
        put_text(bext.origination_date, start.substr(0, 10));
        put_text(bext.origination_time, start.substr(11, 8));
        // Frames since midnight UTC of the start to frame 0, the start counted in machine time.
        const auto since_midnight =
            std::chrono::duration_cast<std::chrono::milliseconds>(f.start_utc.time_since_epoch()) %
                std::chrono::days(1) +
            std::chrono::milliseconds((first_frame() - f.start) / kFramePeriod);
        const auto reference = static_cast<std::uint64_t>(since_midnight.count());
        bext.time_reference_low = static_cast<unsigned>(reference & 0xffffffffU);
        bext.time_reference_high = static_cast<unsigned>(reference >> 32);
        bext.version = 1;
        const std::string history = inputs_summary(f);
        put_text(bext.coding_history, history);
        bext.coding_history_size =
            static_cast<unsigned>(std::min(history.size(), std::size_t{256}));
        sndfile_.command(file_, SFC_SET_BROADCAST_INFO, &bext, sizeof bext);
        info_comment_ = summary + "; inputs " + history;
    }

    // INFO strings, before the data so that a file cut short has them too.
    void write_info_strings() {
        const RecordingFacts& f = facts();
        sndfile_.set_string(file_, SF_STR_TITLE, (f.program + " recording").c_str());
        sndfile_.set_string(file_, SF_STR_SOFTWARE, f.program.c_str());
        sndfile_.set_string(file_, SF_STR_DATE, iso8601_utc(f.start_utc).c_str());
        sndfile_.set_string(file_, SF_STR_COMMENT, info_comment_.c_str());
    }

    std::size_t take_frames(const Frame* frames, std::size_t count, bool finishing) override {
        if (file_ == nullptr && !open_sound_file()) {
            return 0;
        }
        const auto bytes = static_cast<sf_count_t>(count * kInputs);
        errno = 0;
        const sf_count_t written = count == 0 ? 0 : sndfile_.write_raw(file_, frames, bytes);
        const int write_errno = errno;
        sndfile_.command(file_, SFC_UPDATE_HEADER_NOW, nullptr, 0);
        if (written != bytes) {
            // libsndfile keeps no reason of its own for a short write: the system's is the one.
            fail(write_errno != 0 ? std::strerror(write_errno) : sndfile_.strerror(file_));
            return static_cast<std::size_t>(std::max<sf_count_t>(written, 0)) / kInputs;
        }
        if (finishing) {
            sndfile_.close(file_);
            file_ = nullptr;
        }
        return count;
    }

    bool switch_file(std::unique_ptr<OutputFile> file) override {
        if (file_ != nullptr) {
            sndfile_.close(file_);
            file_ = nullptr;
        }
        output_ = std::move(file);
        fd_ = output_->fd();
        return true;
    }

    std::uint64_t frame_bytes() const override { return kInputs; }

    std::uint64_t file_bytes() const override {
        struct stat st {};
        return ::fstat(fd_, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    }

    const SndfileCalls& sndfile_;
    std::unique_ptr<OutputFile> output_;  // closed after libsndfile is done with it
    int fd_;
    SNDFILE* file_ = nullptr;
    std::string info_comment_;
};

}  // namespace

std::unique_ptr<Recording> make_wav_recording(std::unique_ptr<OutputFile> file,
                                              machine::Machine& machine,
                                              const RecordingFacts& facts,
                                              const SndfileCalls& sndfile) {
    return std::make_unique<WavRecording>(std::move(file), machine, facts, sndfile);
}

}  // namespace host
