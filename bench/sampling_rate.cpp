// The sampling tick: how many ticks one second of machine time delivers (exact in virtual time),
// how fast a headless machine runs the spinning main loop, and, throttled to the wall clock as
// the window runs it, the rate achieved over 10 s and the largest gap between two ticks.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "acquisition/acquisition.h"
#include "machine/machine.h"
#include "platform/platform.h"
#include "recorder/settings.h"

namespace {

struct Recorder {
    explicit Recorder(bool clock_1_9968mhz) : machine(config(clock_1_9968mhz)), bind(machine) {
        tova::reset_settings();
        tova::reset_acquisition_state();
        tova::acquisition_start();
    }
    static machine::MachineConfig config(bool clock_1_9968mhz) {
        machine::MachineConfig c;
        c.timer_clock_1_9968mhz = clock_1_9968mhz;
        return c;
    }
    machine::Machine machine;
    machine::CurrentMachine bind;
};

// Spins as TOVA's main loop does, until the run limit stops it.
void spin_until_stopped() {
    try {
        for (;;) {
            platform::cpu_pause();
        }
    } catch (const machine::RunStopped&) {
    }
}

void BM_TicksPerMachineSecond(benchmark::State& state) {
    const bool fast_clock = state.range(0) != 0;
    constexpr std::int64_t kSeconds = 100;
    double delivered = 0;
    double period_hz = 0;
    for (auto _ : state) {
        Recorder r(fast_clock);
        const machine::MachineTime begin = r.machine.now();
        r.machine.set_run_limit(begin + machine::seconds(kSeconds));
        spin_until_stopped();
        delivered = static_cast<double>(r.machine.interrupts_delivered(0x08));
        period_hz = 1e12 / static_cast<double>(r.machine.timer().period0().count());
    }
    state.counters["ticks_per_machine_s"] = delivered / kSeconds;
    state.counters["rate_from_period_hz"] = period_hz;
    state.counters["machine_s_per_host_s"] =
        benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_TicksPerMachineSecond)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// Throttled as the window does it: every millisecond of machine time the host sleeps while the
// machine is ahead of the wall clock.
void BM_RealTimeTenSeconds(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    constexpr std::int64_t kSeconds = 10;
    double rate = 0;
    double largest_gap_ms = 0;
    for (auto _ : state) {
        Recorder r(false);
        const machine::MachineTime machine_start = r.machine.now();
        const Clock::time_point wall_start = Clock::now();
        r.machine.set_host_hook(machine::milliseconds(1), [&] {
            const auto ahead = std::chrono::duration_cast<std::chrono::nanoseconds>(
                r.machine.now() - machine_start);
            std::this_thread::sleep_until(wall_start + ahead);
        });
        r.machine.set_run_limit(machine_start + machine::seconds(kSeconds));
        std::uint16_t last_count = tova::acquisition.tick_count.load();
        Clock::time_point last_tick = Clock::now();
        Clock::duration largest{};
        try {
            for (;;) {
                platform::cpu_pause();
                const std::uint16_t count = tova::acquisition.tick_count.load();
                if (count != last_count) {
                    const Clock::time_point now = Clock::now();
                    largest = std::max(largest, now - last_tick);
                    last_tick = now;
                    last_count = count;
                }
            }
        } catch (const machine::RunStopped&) {
        }
        const double wall_s = std::chrono::duration<double>(Clock::now() - wall_start).count();
        rate = static_cast<double>(r.machine.interrupts_delivered(0x08)) / wall_s;
        largest_gap_ms = std::chrono::duration<double, std::milli>(largest).count();
    }
    state.counters["ticks_per_wall_s"] = rate;
    state.counters["largest_gap_ms"] = largest_gap_ms;
}
BENCHMARK(BM_RealTimeTenSeconds)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
