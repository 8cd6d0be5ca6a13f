// A sigrok session (.sr), the zip archive libsigrok and PulseView read: a "version" member, the
// "metadata" (the rate, the channels by name, and this recording's facts in a section of its own
// that sigrok passes over), and the samples of each channel in volts as float32 members.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/common/input_scale.h"
#include "host/recordings/recording_formats.h"
#include "host/recordings/session_archive.h"

namespace host {

namespace {

constexpr std::size_t kChunkFrames = 4096;
constexpr std::size_t kFirstGroupSamples = 4096;
constexpr std::size_t kMaxGroupSamples = std::size_t{1} << 20;  // 17.5 minutes at 1 kHz

// The samplerate is fixed text and must agree with kFrameRateHz. The caller needs to know the
// first frame's machine time already, because it is written here as frame 0.
std::string session_metadata(const RecordingFacts& facts, machine::Machine& machine,
                             machine::MachineTime first_frame) {
    std::string text =
        "[global]\nsigrok version=0.5.2\n\n[device 1]\nsamplerate=1 kHz\ntotal analog=" +
        std::to_string(RecordingFacts::kInputs) + "\n";
    for (std::size_t n = 0; n < RecordingFacts::kInputs; ++n) {
        // Channels count from 1 but inputs from 0, so analog1 carries the name of input 0, while
        // the [recording] section below keeps the numbering from 0.
        text += "analog" + std::to_string(n + 1) + "=" + facts.inputs[n].name + "\n";
    }
    char address[8];
    std::snprintf(address, sizeof address, "%04X", facts.board_address);
    text += "\n[recording]\nprogram=" + facts.program + "\nboard address=" + address +
            "\nstart utc=" + iso8601_utc(facts.start_utc) +
            "\nstart machine time s=" + machine_seconds(facts.start) +
            "\nframe 0 machine time s=" + machine_seconds(first_frame) +
            "\ntick hz=" + tick_rate_text(machine) + "\n";
    for (std::size_t n = 0; n < RecordingFacts::kInputs; ++n) {
        const InputFacts& input = facts.inputs[n];
        text += "input" + std::to_string(n) + "=" + input.source + "\nunit" + std::to_string(n) +
                "=" + input.unit + "\n";
    }
    return text;
}

// Turns frames of codes into volts and appends them to one archive per file. The archive is
// created late, on the first frames of each file, and dropped when the recording moves to another
// file.
class SessionRecording final : public FrameRecording {
  public:
    // The path is read for the base class before file_ takes the pointer, since bases are
    // initialised before members.
    SessionRecording(std::unique_ptr<OutputFile> file, machine::Machine& machine,
                     const RecordingFacts& facts)
        : FrameRecording(file->path(), machine, facts, kChunkFrames), file_(std::move(file)) {}

  private:
    // Cannot run in the constructor: the metadata holds the first frame's machine time, which is
    // known only once frames arrive.
    bool open_archive() {
        archive_ = SessionArchive::create(
            file_->fd(), kInputs, kFirstGroupSamples, kMaxGroupSamples,
            {{"version", "2"}, {"metadata", session_metadata(facts(), machine(), first_frame())}});
        if (!archive_) {
            fail(std::strerror(errno));
            return false;
        }
        return true;
    }

    std::size_t take_frames(const Frame* frames, std::size_t count, bool finishing) override {
        if (!archive_ && !open_archive()) {
            return 0;
        }
        // Samples are interleaved by frame: input 3 of frame 2 lands at 2 * 8 + 3 = 19.
        volts_.resize(count * kInputs);
        for (std::size_t i = 0; i < count; ++i) {
            for (std::size_t n = 0; n < kInputs; ++n) {
                volts_[i * kInputs + n] = static_cast<float>(kBoardScale.volts(frames[i][n]));
            }
        }
        // The append must come before the finish or publish, and a failed append skips both, so
        // errno still belongs to the call that failed. Any failure counts the whole batch as
        // unwritten.
        const bool ok = archive_->append(volts_.data(), count) &&
                        (finishing ? archive_->finish() : archive_->publish());
        if (!ok) {
            fail(std::strerror(errno));
            return 0;
        }
        return count;
    }

    // The old archive is finished while its descriptor is still open, and only then is the file
    // replaced. Resetting archive_ makes the next take_frames write fresh metadata with the new
    // file's own first frame.
    bool switch_file(std::unique_ptr<OutputFile> file) override {
        if (archive_ && !archive_->finish()) {
            fail(std::strerror(errno));
            return false;
        }
        archive_.reset();
        file_ = std::move(file);
        return true;
    }

    // Eight floats of 4 bytes, so 32 bytes of samples a frame, without the archive's own overhead.
    std::uint64_t frame_bytes() const override { return kInputs * sizeof(float); }

    std::uint64_t file_bytes() const override { return archive_ ? archive_->bytes() : 0; }

    std::unique_ptr<OutputFile> file_;
    // Declared after file_ so that it is destroyed first, while the descriptor it was given is
    // still open.
    std::unique_ptr<SessionArchive> archive_;
    std::vector<float> volts_;
};

}  // namespace

std::unique_ptr<Recording> make_session_recording(std::unique_ptr<OutputFile> file,
                                                  machine::Machine& machine,
                                                  const RecordingFacts& facts) {
    return std::make_unique<SessionRecording>(std::move(file), machine, facts);
}

}  // namespace host
