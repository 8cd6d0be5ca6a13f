// Machine time: an integer count of picoseconds since power-on, in a type of its own. The model
// never reads the host clock; the window throttles the machine from outside.
#pragma once

#include <chrono>
#include <cstdint>

namespace machine {

using Duration = std::chrono::duration<std::int64_t, std::pico>;
// A point in machine time, as the duration since power-on.
using MachineTime = Duration;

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
