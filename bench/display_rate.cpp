// The trace display against the running sampling interrupt: how many seconds of machine time a
// headless machine simulates per wall-clock second, all eight channels on, for the sweep at 1 and
// 10 ticks per column and the scroll at 10 ticks per row.
#include <benchmark/benchmark.h>

#include "machine/machine.h"
#include "recorder_setup.h"

namespace {

constexpr machine::Duration kSlice = machine::milliseconds(100);

struct Recorder {
    Recorder(std::uint8_t mode, std::uint16_t speed_index) : bind(machine) {
        tova::start_display_for_bench(mode, speed_index);
    }
    ~Recorder() { tova::acquisition_stop(); }
    machine::Machine machine;
    machine::CurrentMachine bind;
};

void run_display(benchmark::State& state, std::uint8_t mode, std::uint16_t speed_index) {
    Recorder recorder(mode, speed_index);
    std::int64_t simulated_ps = 0;
    std::int64_t steps = 0;
    for (auto _ : state) {
        const machine::MachineTime start = recorder.machine.now();
        const machine::MachineTime end = start + kSlice;
        std::uint16_t position = tova::trace_position();
        while (recorder.machine.now() < end) {
            tova::display_step(mode);
            if (tova::trace_position() != position) {
                position = tova::trace_position();
                ++steps;
            }
        }
        simulated_ps += (recorder.machine.now() - start).count();
    }
    const double simulated_s = static_cast<double>(simulated_ps) * 1e-12;
    state.counters["machine_s_per_s"] =
        benchmark::Counter(simulated_s, benchmark::Counter::kIsRate);
    state.counters["steps_per_machine_s"] = static_cast<double>(steps) / simulated_s;
}

void BM_SweepSpeed1(benchmark::State& state) {
    run_display(state, 0, 0);
}
void BM_SweepSpeed10(benchmark::State& state) {
    run_display(state, 0, 8);
}
void BM_ScrollSpeed10(benchmark::State& state) {
    run_display(state, 1, 8);
}

BENCHMARK(BM_SweepSpeed1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SweepSpeed10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScrollSpeed10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
