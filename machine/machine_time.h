// Machine time: an integer count of picoseconds since power-on, in a type of its own. The model
// never reads the host clock; the window throttles the machine from outside.
#pragma once

#include <chrono>
#include <cstdint>

namespace machine {

// A length of machine time.
using Duration = std::chrono::duration<std::int64_t, std::pico>;

// The machine's clock; its epoch is power-on. It has no now(): the machine keeps its own time.
struct MachineClock {
    using rep = Duration::rep;
    using period = Duration::period;
    using duration = Duration;
    using time_point = std::chrono::time_point<MachineClock, Duration>;
    static constexpr bool is_steady = true;
};

// A point in machine time. A point and a length do not mix implicitly: a point plus a length is a
// point, two points differ by a length, and a point is made from a length only by saying so.
using MachineTime = MachineClock::time_point;

constexpr MachineTime kPowerOn{};

// The point `elapsed` after power-on.
constexpr MachineTime after_power_on(Duration elapsed) {
    return MachineTime{elapsed};
}
// Picoseconds since power-on (for dumps and logs).
constexpr std::int64_t picoseconds_since_power_on(MachineTime t) {
    return t.time_since_epoch().count();
}

constexpr Duration picoseconds(std::int64_t n) {
    return Duration{n};
}
constexpr Duration nanoseconds(std::int64_t n) {
    return Duration{n * 1'000};
}
constexpr Duration microseconds(std::int64_t n) {
    return Duration{n * 1'000'000};
}
constexpr Duration milliseconds(std::int64_t n) {
    return Duration{n * 1'000'000'000};
}
constexpr Duration seconds(std::int64_t n) {
    return Duration{n * 1'000'000'000'000};
}

// The time of `cycles` periods of a clock of `hz`, rounded down to the picosecond; computed from
// whole numbers so that long runs do not drift.
constexpr Duration clock_cycles(std::int64_t cycles, std::int64_t hz) {
    // cycles * 1e12 / hz without overflow for any hz below 9.2 MHz.
    const std::int64_t whole = cycles / hz;
    const std::int64_t rest = cycles % hz;
    return Duration{whole * 1'000'000'000'000 + rest * 1'000'000'000'000 / hz};
}

}  // namespace machine
