#include "host/run/run_stats.h"

#include <sys/resource.h>

#include <cstdio>

namespace host {

namespace {

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

RunStats::RunStats() : wall_start_(std::chrono::steady_clock::now()), cpu_start_(cpu_seconds()) {}

void RunStats::report(const std::string& program_name, const machine::Machine& machine,
                      const LiveClock* live, const Recorder* recorder) const {
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start_).count();
    const double cpu = cpu_seconds() - cpu_start_;
    const double machine_seconds =
        static_cast<double>(machine::picoseconds_since_power_on(machine.now())) / 1e12;
    std::fprintf(stderr,
                 "%s: machine time %.3f s, wall time %.3f s, host CPU %.3f s "
                 "(%.1f%% of one core; %.3fx real time)\n",
                 program_name.c_str(), machine_seconds, wall, cpu,
                 wall > 0 ? 100.0 * cpu / wall : 0.0, wall > 0 ? machine_seconds / wall : 0.0);
    if (live != nullptr) {
        const auto ms = [](std::chrono::nanoseconds d) {
            return std::chrono::duration<double, std::milli>(d).count();
        };
        std::fprintf(stderr, "%s: behind the wall clock by %.1f ms at worst, %.1f ms given up\n",
                     program_name.c_str(), ms(live->throttle().worst_lag()),
                     ms(live->throttle().given_up()));
    }
    if (recorder != nullptr) {
        std::fputs(recorder->progress_text().c_str(), stderr);
    }
}

}  // namespace host
