// Wall time of one full-screen hard copy (8-dot and 24-dot) through the printer model, with the
// machine time it takes at the modelled printer speed as a counter.
#include <benchmark/benchmark.h>

#include "gfx/gfx.h"
#include "hardcopy/hardcopy.h"
#include "machine/machine.h"

namespace {

template <void (*Dump)()>
void hard_copy(benchmark::State& state) {
    double machine_seconds = 0;
    for (auto _ : state) {
        machine::MachineConfig config;
        config.board.reset();
        machine::Machine m(config);
        machine::CurrentMachine bind(m);
        tova::reset_gfx_state();
        Dump();
        machine_seconds = static_cast<double>(machine::picoseconds_since_power_on(m.now())) / 1e12;
        benchmark::DoNotOptimize(m.printer().hash());
    }
    state.counters["machine_s"] = machine_seconds;
}

BENCHMARK(hard_copy<tova::hard_copy_8dot>)->Unit(benchmark::kMillisecond);
BENCHMARK(hard_copy<tova::hard_copy_24dot>)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
