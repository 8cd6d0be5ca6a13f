// The writers behind open_recording, one per format, and what the frame formats share.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/outputs/output_file.h"
#include "host/recordings/recording.h"
#include "machine/machine.h"

namespace host {

// The rate of frames when the 8253's counter 0 does not run (boardtest never starts it): one
// frame per millisecond of machine time, the rate TOVA's tick has.
inline constexpr std::int64_t kUntimedFrameRateHz = 1000;

// Formats of frames: each frame holds the eight inputs' codes at one tick of the 8253, every input
// the code of its last conversion (what TOVA's pens draw). The frame clock is chosen at the first
// conversion: the timer's ticks when counter 0 runs, else kUntimedFrameRateHz of machine time.
class FrameRecording : public Recording {
  public:
    static constexpr std::size_t kInputs = 8;
    using Frame = std::array<std::uint8_t, kInputs>;

    void add(const machine::Conversion& conversion, machine::MachineTime now) final;
    void write_held(machine::MachineTime now, bool finishing) final;

  protected:
    FrameRecording(std::string path, machine::Machine& machine, std::size_t chunk_frames);
    // Frames per second of the file, known from the first conversion on (or at the end).
    [[nodiscard]] std::int64_t frame_rate_hz() const { return frame_rate_hz_; }
    // Takes `count` frames; `finishing` once at the end. Called with every full chunk and with
    // what is held when the host asks.
    virtual void take_frames(const Frame* frames, std::size_t count, bool finishing) = 0;

  private:
    void choose_clock(machine::MachineTime now);
    [[nodiscard]] std::uint64_t frames_due(machine::MachineTime now) const;
    void emit_frames_until(machine::MachineTime now);
    void hand_over(bool finishing);

    machine::Machine& machine_;
    bool clock_chosen_ = false;
    bool by_ticks_ = false;
    std::uint64_t first_tick_ = 0;
    machine::MachineTime clock_start_{};
    std::int64_t frame_rate_hz_ = kUntimedFrameRateHz;
    std::uint64_t frames_emitted_ = 0;
    Frame codes_{};
    std::vector<Frame> chunk_;
    std::size_t held_ = 0;
};

// Each writes to `file` (by its descriptor) and closes it when destroyed.
std::unique_ptr<Recording> make_csv_recording(std::unique_ptr<OutputFile> file,
                                              machine::MachineTime start);
std::unique_ptr<Recording> make_wav_recording(std::unique_ptr<OutputFile> file,
                                              machine::Machine& machine);
// libsigrok writes the session under `path` itself (srzip replaces the file whole each time).
std::unique_ptr<Recording> make_sigrok_recording(const std::string& path, machine::Machine& machine,
                                                 std::string* error);

// write(2) until all of `size` is written; the count written, short on an error (errno set).
std::size_t write_fully(int fd, const void* data, std::size_t size);

}  // namespace host
