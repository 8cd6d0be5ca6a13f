/*
 * Keeps machine time from outrunning the wall clock and tells when a frame is due. Throttle
 * compares the time elapsed on both clocks since a common base, which it moves forward when the
 * lag grows too large.
 */
#include "host/window/throttle.h"

#include <algorithm>
#include <thread>

namespace host {

namespace {

class SteadyWallClock final : public WallClock {
  public:
    std::chrono::nanoseconds now() override {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    }
    void sleep_for(std::chrono::nanoseconds duration) override {
        std::this_thread::sleep_for(duration);
    }
};

}  // namespace

WallClock& host_wall_clock() {
    static SteadyWallClock clock;
    return clock;
}

Throttle::Throttle(WallClock& clock, machine::MachineTime machine_start)
    : clock_(clock), wall_base_(clock.now()), machine_base_(machine_start) {}

void Throttle::pace(machine::MachineTime now) {
    const auto machine_elapsed =
        std::chrono::duration_cast<std::chrono::nanoseconds>(now - machine_base_);
    const std::chrono::nanoseconds wall_elapsed = clock_.now() - wall_base_;
    const std::chrono::nanoseconds ahead = machine_elapsed - wall_elapsed;
    if (ahead >= kMinSleep) {
        clock_.sleep_for(ahead);
        return;
    }
    // Being slightly ahead makes this negative, which leaves the maximum alone.
    worst_lag_ = std::max(worst_lag_, -ahead);
    if (-ahead > kMaxLag) {
        given_up_ += -ahead;
        // Both bases move together: after a lag of 300 ms, pacing restarts from zero.
        wall_base_ = clock_.now();
        machine_base_ = now;
    }
}

bool FramePacer::due(machine::MachineTime now) {
    if (now < next_) {
        return false;
    }
    // Stepping from the due time, not from now, keeps late calls from slowing the rate.
    next_ += kFrameInterval;
    if (next_ <= now) {
        next_ = now + kFrameInterval;
    }
    return true;
}

}  // namespace host
