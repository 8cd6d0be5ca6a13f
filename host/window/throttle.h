// Pacing of a live run: machine time kept from running ahead of the wall clock, and the frames of
// the monitor at their rate in machine time.
#pragma once

#include <chrono>

#include "machine/machine_time.h"

namespace host {

class WallClock {
  public:
    virtual ~WallClock() = default;
    // Time since any fixed point; never goes back.
    virtual std::chrono::nanoseconds now() = 0;
    virtual void sleep_for(std::chrono::nanoseconds duration) = 0;
};

// The host's steady clock and its sleep.
WallClock& host_wall_clock();

class Throttle {
  public:
    // Machine time may run this far ahead of the wall clock before the host sleeps: fewer, longer
    // sleeps cost the host less, and nobody sees a few milliseconds.
    static constexpr std::chrono::nanoseconds kMinSleep = std::chrono::milliseconds(4);
    // Behind the wall clock by more than this (the host was busy or suspended), the lost time is
    // given up instead of being caught up in a burst.
    static constexpr std::chrono::nanoseconds kMaxLag = std::chrono::milliseconds(250);

    Throttle(WallClock& clock, machine::MachineTime machine_start);
    // At machine time `now`: sleeps until the wall clock has caught up when machine time is
    // ahead by kMinSleep or more.
    void pace(machine::MachineTime now);

    // How far machine time fell behind the wall clock at worst, and how much of that was given
    // up: both zero when the machine kept pace.
    [[nodiscard]] std::chrono::nanoseconds worst_lag() const { return worst_lag_; }
    [[nodiscard]] std::chrono::nanoseconds given_up() const { return given_up_; }

  private:
    WallClock& clock_;
    std::chrono::nanoseconds wall_base_;
    machine::MachineTime machine_base_;
    std::chrono::nanoseconds worst_lag_{0};
    std::chrono::nanoseconds given_up_{0};
};

// The monitor's frames: 24.83 kHz over 440 lines, 56.42 Hz.
class FramePacer {
  public:
    static constexpr machine::Duration kFrameInterval = machine::microseconds(17'723);

    explicit FramePacer(machine::MachineTime first) : next_(first) {}
    // Whether a frame is due at `now`. Called more often than frames come, the frames keep
    // their rate on average; after a long gap the next one comes a full interval later.
    bool due(machine::MachineTime now);

  private:
    machine::MachineTime next_;
};

}  // namespace host
