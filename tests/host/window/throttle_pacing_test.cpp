#include <gtest/gtest.h>

#include <vector>

#include "host/window/throttle.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// A wall clock that moves only when told to or when the host sleeps.
class FakeWallClock final : public host::WallClock {
  public:
    nanoseconds now() override { return now_; }
    void sleep_for(nanoseconds duration) override {
        sleeps.push_back(duration);
        now_ += duration;
    }
    void advance(nanoseconds duration) { now_ += duration; }

    std::vector<nanoseconds> sleeps;

  private:
    nanoseconds now_{milliseconds(5000)};
};

TEST(Throttle, AFastMachineWaitsForTheWallClockInLongSleeps) {
    FakeWallClock clock;
    host::Throttle throttle(clock, machine::kPowerOn);
    const nanoseconds start = clock.now();
    for (int ms = 1; ms <= 1000; ++ms) {
        throttle.pace(machine::after_power_on(machine::milliseconds(ms)));
    }
    // Never more than the minimum sleep ahead, and the machine never waits while behind.
    EXPECT_LE(milliseconds(1000) - (clock.now() - start), host::Throttle::kMinSleep);
    EXPECT_GE(clock.now() - start, milliseconds(1000) - host::Throttle::kMinSleep);
    for (const nanoseconds sleep : clock.sleeps) {
        EXPECT_GE(sleep, host::Throttle::kMinSleep);
    }
    EXPECT_EQ(clock.sleeps.size(), 1000u / 4u);
    EXPECT_EQ(throttle.worst_lag(), nanoseconds{0});
    EXPECT_EQ(throttle.given_up(), nanoseconds{0});
}

TEST(Throttle, ASlowMachineNeverSleeps) {
    FakeWallClock clock;
    host::Throttle throttle(clock, machine::kPowerOn);
    for (int ms = 1; ms <= 100; ++ms) {
        clock.advance(milliseconds(2));
        throttle.pace(machine::after_power_on(machine::milliseconds(ms)));
    }
    EXPECT_TRUE(clock.sleeps.empty());
    // 100 ms behind after 100 steps: within the allowance, so nothing is given up yet.
    EXPECT_EQ(throttle.worst_lag(), milliseconds(100));
    EXPECT_EQ(throttle.given_up(), nanoseconds{0});
}

TEST(Throttle, TimeLostWhileTheHostStalledIsNotCaughtUpInABurst) {
    FakeWallClock clock;
    host::Throttle throttle(clock, machine::kPowerOn);
    throttle.pace(machine::after_power_on(machine::milliseconds(1)));
    clock.advance(std::chrono::seconds(3));  // the host was suspended
    throttle.pace(machine::after_power_on(machine::milliseconds(2)));
    // From here the machine keeps pace with the wall clock again at once.
    const nanoseconds resumed = clock.now();
    for (int ms = 3; ms <= 102; ++ms) {
        throttle.pace(machine::after_power_on(machine::milliseconds(ms)));
    }
    EXPECT_GE(clock.now() - resumed, milliseconds(100) - host::Throttle::kMinSleep);
    EXPECT_EQ(throttle.given_up(), std::chrono::seconds(3) - milliseconds(2));
}

TEST(FramePacer, FramesComeAtTheMonitorsRateInMachineTime) {
    host::FramePacer frames(machine::kPowerOn);
    int count = 0;
    for (int ms = 0; ms < 10'000; ++ms) {
        count += frames.due(machine::after_power_on(machine::milliseconds(ms))) ? 1 : 0;
    }
    // 10 s at 56.42 Hz, looked at every millisecond.
    EXPECT_EQ(count, 565);
}

TEST(FramePacer, AfterAGapTheNextFrameComesAFullIntervalLater) {
    host::FramePacer frames(machine::kPowerOn);
    EXPECT_TRUE(frames.due(machine::kPowerOn));
    EXPECT_TRUE(frames.due(machine::after_power_on(machine::seconds(1))));
    EXPECT_FALSE(
        frames.due(machine::after_power_on(machine::seconds(1) + machine::milliseconds(17))));
    EXPECT_TRUE(frames.due(
        machine::after_power_on(machine::seconds(1) + host::FramePacer::kFrameInterval)));
}

}  // namespace
