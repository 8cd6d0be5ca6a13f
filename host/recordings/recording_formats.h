// The writers behind open_recording, one per format, and what the frame formats share.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/common/sndfile_calls.h"
#include "host/outputs/output_file.h"
#include "host/recordings/recording.h"
#include "machine/machine.h"

namespace host {

// Formats of frames, one frame per millisecond of machine time (kFrameRateHz), so that a frame's
// index over the rate is its machine time after the first frame, however long the run:
//   - frame k stands for the millisecond [first + k ms, first + (k + 1) ms) and holds each
//     input's code as it stands at the end of it (the last conversion reported before then:
//     what TOVA's pens draw);
//   - the first frame is the millisecond in which the last of the eight inputs had its first
//     conversion reported, so that no frame holds a value no conversion gave;
//   - the last is the millisecond the run ends in, even when the run ends within it.
class FrameRecording : public Recording {
  public:
    static constexpr std::size_t kInputs = RecordingFacts::kInputs;
    using Frame = std::array<std::uint8_t, kInputs>;

    void add(const machine::Conversion& conversion, machine::MachineTime now) final;
    void write_held(machine::MachineTime cut, bool finishing) final;

  protected:
    bool continue_in(std::unique_ptr<OutputFile> file, machine::MachineTime cut) final;
    [[nodiscard]] std::uint64_t size_so_far() const final;
    // Closes the file (its frames all taken) and goes on in `file`. False after fail().
    virtual bool switch_file(std::unique_ptr<OutputFile> file) = 0;
    // The bytes a frame takes in the file.
    [[nodiscard]] virtual std::uint64_t frame_bytes() const = 0;
    FrameRecording(std::string path, machine::Machine& machine, const RecordingFacts& facts,
                   std::size_t chunk_frames);
    // The machine time of the file's first frame, once known.
    [[nodiscard]] machine::MachineTime first_frame() const {
        return file_first_frame_.value_or(first_frame_);
    }
    [[nodiscard]] const RecordingFacts& facts() const { return facts_; }
    [[nodiscard]] machine::Machine& machine() const { return machine_; }
    // Writes `count` frames (`finishing` once at the end); returns how many went out whole, short
    // after a write error (the writer has called fail()).
    virtual std::size_t take_frames(const Frame* frames, std::size_t count, bool finishing) = 0;
    // The bytes of the file now.
    virtual std::uint64_t file_bytes() const = 0;

  private:
    void emit_frames_until(machine::MachineTime end);
    void hand_over(bool finishing, machine::MachineTime cut, bool tell);

    machine::Machine& machine_;
    RecordingFacts facts_;
    std::uint8_t seen_ = 0;  // a bit for each input converted so far
    bool started_ = false;
    machine::MachineTime first_frame_{};
    std::optional<machine::MachineTime> file_first_frame_;  // of a segment after the first
    std::uint64_t frames_emitted_ = 0;
    std::uint64_t frames_written_ = 0;
    std::uint64_t conversions_ = 0;          // reported so far
    std::uint64_t conversions_written_ = 0;  // by the end of the last frame written
    Frame codes_{};
    std::vector<Frame> chunk_;
    std::vector<std::uint64_t> chunk_conversions_;  // reported by the end of each frame held
    std::size_t held_ = 0;
};

// Each writes to `file` (by its descriptor) and closes it when destroyed.
std::unique_ptr<Recording> make_csv_recording(std::unique_ptr<OutputFile> file,
                                              machine::Machine& machine,
                                              const RecordingFacts& facts, bool replace,
                                              const RecordingOptions& options);
std::unique_ptr<Recording> make_wide_csv_recording(std::unique_ptr<OutputFile> file,
                                                   machine::Machine& machine,
                                                   const RecordingFacts& facts, bool replace);
// FILE.json beside the CSV `csv_path`: the facts and what its rows are. False with the reason.
bool write_csv_companion(const std::string& csv_path, bool replace, const RecordingFacts& facts,
                         machine::Machine& machine, const std::string& layout, std::string* error);
// "2.50": volts to the hundredth, truncated, as boardtest shows a code.
std::string code_volts_text(std::uint8_t code);
// Through `sndfile`, libsndfile's table (host/common/sndfile_calls.h).
std::unique_ptr<Recording> make_wav_recording(std::unique_ptr<OutputFile> file,
                                              machine::Machine& machine,
                                              const RecordingFacts& facts,
                                              const SndfileCalls& sndfile);
std::unique_ptr<Recording> make_session_recording(std::unique_ptr<OutputFile> file,
                                                  machine::Machine& machine,
                                                  const RecordingFacts& facts);

}  // namespace host
