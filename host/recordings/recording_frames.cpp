#include "host/recordings/recording_formats.h"

namespace host {

namespace {

constexpr std::uint8_t kAllInputs = 0xff;

}  // namespace

FrameRecording::FrameRecording(std::string path, machine::Machine& machine,
                               const RecordingFacts& facts, std::size_t chunk_frames)
    : Recording(std::move(path), facts.start),
      machine_(machine),
      facts_(facts),
      chunk_(chunk_frames),
      chunk_conversions_(chunk_frames) {}

// Every frame whose millisecond ends by `end` goes into the chunk, as the codes stand: a
// conversion reported later changes only the frames after it.
void FrameRecording::emit_frames_until(machine::MachineTime end) {
    if (!started_) {
        return;
    }
    while (!failed() &&
           first_frame_ + static_cast<std::int64_t>(frames_emitted_ + 1) * kFramePeriod <= end) {
        chunk_[held_] = codes_;
        chunk_conversions_[held_] = conversions_;
        ++held_;
        ++frames_emitted_;
        if (held_ == chunk_.size()) {
            hand_over(false, end, false);
        }
    }
}

// The figures change only at write_held() (`tell`) or a write error, so that every recording
// tells the same at the same moment.
void FrameRecording::hand_over(bool finishing, machine::MachineTime cut, bool tell) {
    const std::size_t written =
        held_ == 0 && !finishing ? 0 : take_frames(chunk_.data(), held_, finishing);
    if (written > 0) {
        frames_written_ += written;
        conversions_written_ = chunk_conversions_[written - 1];
    }
    if (tell || failed()) {
        // Nothing written: nothing recorded yet.
        const machine::MachineTime frames_end =
            frames_written_ == 0
                ? start_
                : first_frame_ + static_cast<std::int64_t>(frames_written_) * kFramePeriod;
        note_time(!failed() && cut < frames_end ? cut : frames_end);
        status_.conversions = conversions_written_;
        status_.bytes = file_bytes();
    }
    held_ = 0;
}

void FrameRecording::add(const machine::Conversion& conversion, machine::MachineTime now) {
    if (failed()) {
        return;
    }
    emit_frames_until(now);
    const std::size_t input = conversion.input & (kInputs - 1);
    codes_[input] = conversion.code;
    ++conversions_;
    seen_ = static_cast<std::uint8_t>(seen_ | (1U << input));
    if (!started_ && seen_ == kAllInputs) {
        started_ = true;
        first_frame_ = millisecond_of(now);
    }
}

bool FrameRecording::continue_in(std::unique_ptr<OutputFile> file, machine::MachineTime cut) {
    if (!switch_file(std::move(file))) {
        return false;
    }
    file_first_frame_ = cut;
    return true;
}

std::uint64_t FrameRecording::size_so_far() const {
    return file_bytes() + held_ * frame_bytes();
}

void FrameRecording::write_held(machine::MachineTime cut, bool finishing) {
    if (failed()) {
        return;
    }
    if (!started_) {
        // No frame yet: nothing written, and nothing yet to tell.
        note_time(cut);
        if (finishing) {
            take_frames(nullptr, 0, true);
            status_.bytes = file_bytes();
        }
        return;
    }
    emit_frames_until(cut);
    if (finishing &&
        first_frame_ + static_cast<std::int64_t>(frames_emitted_) * kFramePeriod < cut) {
        // The millisecond the run ends in.
        chunk_[held_] = codes_;
        chunk_conversions_[held_] = conversions_;
        ++held_;
        ++frames_emitted_;
    }
    hand_over(finishing, cut, true);
}

}  // namespace host
