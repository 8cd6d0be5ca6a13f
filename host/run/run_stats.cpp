/*
 * Measures what a run cost the host and tells it in one to three parts. The constructor takes the
 * starting wall and CPU times, so the object must be made before the work it measures; the report
 * subtracts them from the current ones. Lag figures follow only for a live run, and the recorder's
 * progress only when there is a recorder.
 */
#include "host/run/run_stats.h"
#include "host/common/messages.h"

#include <sys/resource.h>

#include <cstdio>

namespace host {

namespace {

double cpu_seconds() {
    // User and system time of the whole process, all threads together, so the share of one core
    // can exceed 100%.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

RunStats::RunStats() : wall_start_(std::chrono::steady_clock::now()), cpu_start_(cpu_seconds()) {}

void RunStats::report(const machine::Machine& machine, const LiveClock* live,
                      const Recorder* recorder) const {
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start_).count();
    const double cpu = cpu_seconds() - cpu_start_;
    const double machine_seconds =
        static_cast<double>(machine::picoseconds_since_power_on(machine.now())) / 1e12;
    char line[160];
    // For example, 20 s of machine time in 10 s of wall time with 2.5 s of CPU reads 25.0% and
    // 2.000x. A wall time of zero gives zeros instead of a division by zero.
    std::snprintf(line, sizeof line,
                  "machine time %.3f s, wall time %.3f s, host CPU %.3f s "
                  "(%.1f%% of one core; %.3fx real time)",
                  machine_seconds, wall, cpu, wall > 0 ? 100.0 * cpu / wall : 0.0,
                  wall > 0 ? machine_seconds / wall : 0.0);
    tell(line);
    if (live != nullptr) {
        const auto ms = [](std::chrono::nanoseconds d) {
            return std::chrono::duration<double, std::milli>(d).count();
        };
        std::snprintf(line, sizeof line,
                      "behind the wall clock by %.1f ms at worst, %.1f ms given up",
                      ms(live->throttle().worst_lag()), ms(live->throttle().given_up()));
        tell(line);
    }
    if (recorder != nullptr) {
        recorder->tell_progress();
    }
}

}  // namespace host
