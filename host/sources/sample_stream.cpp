#include "host/sources/sample_stream.h"
#include "host/common/messages.h"

#include <cmath>

namespace host {

SampleStream::SampleStream(std::string name, Pacing pacing, std::size_t capacity,
                           std::uint8_t idle_code)
    : name_(std::move(name)),
      pacing_(pacing),
      ring_(capacity),
      mask_(capacity - 1),
      last_code_(idle_code) {}

bool SampleStream::push(Sample sample) {
    const std::size_t written = written_.load(std::memory_order_relaxed);
    if (written - read_.load(std::memory_order_acquire) >= ring_.size()) {
        return false;
    }
    ring_[written & mask_] = sample;
    written_.store(written + 1, std::memory_order_release);
    return true;
}

void SampleStream::end(const std::string& why) {
    end_reason_ = why;
    ended_.store(true, std::memory_order_release);
}

bool SampleStream::empty() const {
    return read_.load(std::memory_order_relaxed) == written_.load(std::memory_order_acquire);
}

void SampleStream::tie(machine::MachineTime t, std::int64_t source_time_ps) {
    offset_ps_ = machine::picoseconds_since_power_on(t) - source_time_ps;
    tied_ = true;
}

void SampleStream::play_until(std::int64_t source_time_ps) {
    std::size_t read = read_.load(std::memory_order_relaxed);
    const std::size_t written = written_.load(std::memory_order_acquire);
    while (read != written && ring_[read & mask_].time_ps <= source_time_ps) {
        last_code_ = ring_[read & mask_].code;
        ++read;
    }
    read_.store(read, std::memory_order_release);
}

std::uint8_t SampleStream::sample_at(machine::MachineTime t) {
    if (!tied_ && !empty()) {
        const std::size_t written = written_.load(std::memory_order_acquire);
        const std::size_t first = pacing_.max_lag ? written - 1 : read_.load();
        tie(t, ring_[first & mask_].time_ps - pacing_.delay.count());
    }
    const std::int64_t t_ps = machine::picoseconds_since_power_on(t);
    if (tied_) {
        play_until(t_ps - offset_ps_);
        const std::size_t written = written_.load(std::memory_order_acquire);
        if (pacing_.max_lag && !empty()) {
            const std::int64_t newest = ring_[(written - 1) & mask_].time_ps;
            if (newest - (t_ps - offset_ps_) > pacing_.max_lag->count()) {
                tie(t, newest - pacing_.delay.count());
                play_until(t_ps - offset_ps_);
            }
        }
    }
    if (!told_end_ && ended_.load(std::memory_order_acquire) && empty()) {
        told_end_ = true;
        tell(name_ + ": " + end_reason_ + "; the input holds its last code, " +
             std::to_string(last_code_));
    }
    return last_code_;
}

}  // namespace host
