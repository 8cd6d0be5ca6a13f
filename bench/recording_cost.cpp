// What a recording costs over a day of machine time: TOVA's stream of conversions (one a tick,
// the eight inputs in turn, noise) fed straight to each format's writer, written out every 420 s
// of machine time (a second of wall time at the headless speed), and the writer's CPU time
// (this thread's) taken for hour 1 and for hour 24. The files go to $RECORDING_BENCH_DIR
// (default /tmp) and are removed after.
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/recordings/recording.h"
#include "machine/machine.h"

namespace {

constexpr machine::Duration kTick = machine::clock_cycles(2458, 2'457'600);
constexpr machine::Duration kWriteEvery = machine::seconds(420);
constexpr machine::Duration kConversionTime = machine::microseconds(20);

double thread_cpu_seconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void record_a_day(benchmark::State& state, const std::string& extension) {
    const char* dir = std::getenv("RECORDING_BENCH_DIR");
    const std::string path = std::string(dir != nullptr ? dir : "/tmp") + "/recording-cost-" +
                             std::to_string(::getpid()) + extension;
    machine::Machine machine;
    host::RecordingFacts facts = host::default_facts("TOVA", 0x00D0);
    facts.start = machine.now();
    facts.start_utc = std::chrono::system_clock::now();
    double hour1 = 0;
    double hour24 = 0;
    double bytes = 0;
    for (auto _ : state) {
        std::string error;
        std::unique_ptr<host::Recording> recording =
            host::open_recording(path, true, machine, facts, {}, &error);
        if (!recording) {
            state.SkipWithError(error.c_str());
            return;
        }
        std::uint32_t noise = 1;
        machine::MachineTime t = machine.now();
        machine::MachineTime next_write = t + kWriteEvery;
        double hour_started = thread_cpu_seconds();
        for (int hour = 1; hour <= 24; ++hour) {
            const machine::MachineTime hour_end = facts.start + machine::seconds(3600) * hour;
            for (std::uint8_t input = 0; t < hour_end; t += kTick, input = (input + 1) & 7) {
                noise ^= noise << 13;
                noise ^= noise >> 17;
                noise ^= noise << 5;
                const machine::Conversion conversion{t, input,
                                                     static_cast<std::uint8_t>(noise >> 24)};
                recording->add(conversion, t + kConversionTime);
                if (t >= next_write) {
                    recording->write_held(host::millisecond_of(t), false);
                    next_write += kWriteEvery;
                }
            }
            const double now = thread_cpu_seconds();
            if (hour == 1) {
                hour1 = now - hour_started;
            } else if (hour == 24) {
                hour24 = now - hour_started;
            }
            hour_started = now;
        }
        recording->write_held(t, true);
        bytes = static_cast<double>(recording->status().bytes);
        if (recording->failed()) {
            state.SkipWithError(recording->status().error.c_str());
        }
    }
    ::unlink(path.c_str());
    ::unlink((path + ".json").c_str());
    state.counters["hour1_cpu_s"] = hour1;
    state.counters["hour24_cpu_s"] = hour24;
    state.counters["hour24_over_hour1"] = hour24 / hour1;
    state.counters["file_GB"] = bytes / 1e9;
}

BENCHMARK_CAPTURE(record_a_day, csv, std::string(".csv"))->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(record_a_day, wav, std::string(".wav"))->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(record_a_day, sr, std::string(".sr"))->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
