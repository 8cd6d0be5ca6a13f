// Samples that arrive on another thread (a pipe's reader, a libsigrok session, the sound card's
// callback), each stamped with the time of its source's own clock, and played by machine time:
// a conversion gets the newest sample whose moment has come.
//
// The source's clock is tied to machine time at the first conversion that finds a sample. A
// stream (a pipe) is then played from its first sample on; a device (an instrument, a sound card)
// from its newest sample less `delay`, so that the samples of the next block have arrived by the
// time they are due. A device whose samples pile up more than `max_lag` behind (its clock runs
// faster than the run) is tied again, dropping what it skipped.
//
// One producer thread pushes, the machine's thread plays; neither waits for the other.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "machine/machine_time.h"

namespace host {

struct RingPacing {
    machine::Duration delay{};
    std::optional<machine::Duration> max_lag;  // nullopt: a stream, never dropped
};

template <typename Sample>  // with a member time_ps, on the source's clock
class TimedRing {
  public:
    // `capacity` is a power of two.
    TimedRing(RingPacing pacing, std::size_t capacity)
        : pacing_(pacing), ring_(capacity), mask_(capacity - 1) {}

    // --- the producer's thread ---
    // False when the ring is full (the sample is not taken).
    bool push(const Sample& sample) {
        const std::size_t written = written_.load(std::memory_order_relaxed);
        if (written - read_.load(std::memory_order_acquire) >= ring_.size()) {
            return false;
        }
        ring_[written & mask_] = sample;
        written_.store(written + 1, std::memory_order_release);
        return true;
    }
    // The source stopped: `why` is told once the samples before it have been played.
    void end(const std::string& why) {
        end_reason_ = why;
        ended_.store(true, std::memory_order_release);
    }

    // --- the machine's thread ---
    // Hands each sample due at `t` to `played`, oldest first.
    template <typename Played>
    void play(machine::MachineTime t, Played&& played) {
        if (!tied_ && !empty()) {
            const std::size_t written = written_.load(std::memory_order_acquire);
            const std::size_t first = pacing_.max_lag ? written - 1 : read_.load();
            tie(t, ring_[first & mask_].time_ps - pacing_.delay.count());
        }
        if (!tied_) {
            return;
        }
        const std::int64_t t_ps = machine::picoseconds_since_power_on(t);
        play_until(t_ps - offset_ps_, played);
        if (pacing_.max_lag && !empty()) {
            const std::size_t written = written_.load(std::memory_order_acquire);
            const std::int64_t newest = ring_[(written - 1) & mask_].time_ps;
            if (newest - (t_ps - offset_ps_) > pacing_.max_lag->count()) {
                tie(t, newest - pacing_.delay.count());
                play_until(t_ps - offset_ps_, played);
            }
        }
    }
    // The reason, once: the first call after the source ended and its samples were played.
    std::optional<std::string> take_end() {
        if (told_end_ || !ended_.load(std::memory_order_acquire) || !empty()) {
            return std::nullopt;
        }
        told_end_ = true;
        return end_reason_;
    }

  private:
    [[nodiscard]] bool empty() const {
        return read_.load(std::memory_order_relaxed) == written_.load(std::memory_order_acquire);
    }
    void tie(machine::MachineTime t, std::int64_t source_time_ps) {
        offset_ps_ = machine::picoseconds_since_power_on(t) - source_time_ps;
        tied_ = true;
    }
    template <typename Played>
    void play_until(std::int64_t source_time_ps, Played& played) {
        std::size_t read = read_.load(std::memory_order_relaxed);
        const std::size_t written = written_.load(std::memory_order_acquire);
        while (read != written && ring_[read & mask_].time_ps <= source_time_ps) {
            played(ring_[read & mask_]);
            ++read;
        }
        read_.store(read, std::memory_order_release);
    }

    RingPacing pacing_;
    std::vector<Sample> ring_;
    std::size_t mask_;
    std::atomic<std::size_t> written_{0};  // by the producer
    std::atomic<std::size_t> read_{0};     // by the consumer
    std::atomic<bool> ended_{false};
    std::string end_reason_;  // set before ended_
    bool told_end_ = false;
    bool tied_ = false;
    std::int64_t offset_ps_ = 0;  // machine time minus source time
};

}  // namespace host
