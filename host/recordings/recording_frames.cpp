#include <cmath>

#include "host/recordings/recording_formats.h"

namespace host {

FrameRecording::FrameRecording(std::string path, machine::Machine& machine,
                               std::size_t chunk_frames)
    : Recording(std::move(path), machine.now()), machine_(machine), chunk_(chunk_frames) {}

void FrameRecording::choose_clock(machine::MachineTime now) {
    clock_chosen_ = true;
    const machine::Pit8253& timer = machine_.timer();
    by_ticks_ = timer.running0() && timer.period0().count() > 0;
    if (by_ticks_) {
        first_tick_ = timer.ticks();
        // A WAV or sigrok rate is whole: TOVA's 999.84 Hz tick is written as 1000 Hz.
        frame_rate_hz_ = std::llround(1e12 / static_cast<double>(timer.period0().count()));
    } else {
        clock_start_ = now;
        frame_rate_hz_ = kUntimedFrameRateHz;
    }
}

std::uint64_t FrameRecording::frames_due(machine::MachineTime now) const {
    if (by_ticks_) {
        return machine_.timer().ticks() - first_tick_;
    }
    const machine::Duration period = machine::seconds(1) / kUntimedFrameRateHz;
    return static_cast<std::uint64_t>((now - clock_start_) / period) + 1;
}

// Each frame due holds the codes as they stand, that is as they stood at its tick: a conversion
// reported later changes only the frames after it.
void FrameRecording::emit_frames_until(machine::MachineTime now) {
    const std::uint64_t due = frames_due(now);
    while (frames_emitted_ < due && !failed()) {
        chunk_[held_++] = codes_;
        ++frames_emitted_;
        if (held_ == chunk_.size()) {
            hand_over(false);
        }
    }
}

void FrameRecording::hand_over(bool finishing) {
    if (held_ > 0 || finishing) {
        take_frames(chunk_.data(), held_, finishing);
    }
    held_ = 0;
}

void FrameRecording::add(const machine::Conversion& conversion, machine::MachineTime now) {
    if (failed()) {
        return;
    }
    if (!clock_chosen_) {
        choose_clock(now);
    }
    emit_frames_until(now);
    codes_[conversion.input & (kInputs - 1)] = conversion.code;
    ++status_.conversions;
    note_time(now);
}

void FrameRecording::write_held(machine::MachineTime now, bool finishing) {
    if (failed()) {
        return;
    }
    if (!clock_chosen_) {
        choose_clock(now);
    }
    emit_frames_until(now);
    note_time(now);
    hand_over(finishing);
}

}  // namespace host
