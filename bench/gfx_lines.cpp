// Drawing throughput of the graphics driver on the recorder's mix: eight short trace segments per
// display step plus the full-height column erase ahead of the traces, with and without a GRCG;
// and the clear of all four planes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "gfx/gfx.h"
#include "machine/machine.h"

namespace {

machine::MachineConfig config_with(bool grcg) {
    machine::MachineConfig config;
    config.board.reset();
    config.grcg_present = grcg;
    return config;
}

// One display step per iteration at column x: erase the column ahead, then each channel's
// segment from its previous level to a new one (a few lines up or down).
void BM_RecorderStep(benchmark::State& state) {
    const bool grcg = state.range(0) != 0;
    machine::Machine machine(config_with(grcg));
    machine::CurrentMachine bind(machine);
    tova::reset_gfx_state();
    tova::gfx_start();
    tova::gfx_set_line_pattern(0xFF);
    tova::gfx_clear();

    std::array<std::uint16_t, 8> level{};
    for (std::size_t c = 0; c < level.size(); ++c) {
        level[c] = static_cast<std::uint16_t>(25 + 50 * c);
    }
    std::uint32_t noise = 12345;
    std::uint16_t x = 0;
    std::int64_t lines = 0;
    const machine::MachineTime start = machine.now();
    for (auto _ : state) {
        const auto ahead = static_cast<std::uint16_t>((x + 1) % 640);
        tova::gfx_erase_line({ahead, 0, ahead, 399, 0x0F});
        for (std::size_t c = 0; c < level.size(); ++c) {
            noise = noise * 1103515245U + 12345U;
            const int step = static_cast<int>((noise >> 16) % 25) - 12;
            const int base = static_cast<int>(25 + 50 * c);
            const auto next =
                static_cast<std::uint16_t>(std::clamp(level[c] + step, base - 24, base + 24));
            tova::gfx_draw_line({x, level[c], ahead, next, static_cast<std::uint16_t>(1 + c)});
            level[c] = next;
        }
        x = ahead;
        lines += 9;
    }
    state.SetItemsProcessed(lines);
    const double steps = static_cast<double>(state.iterations());
    state.counters["machine_us_per_step"] =
        static_cast<double>((machine.now() - start).count()) / 1e6 / steps;
    state.SetLabel(grcg ? "GRCG" : "direct");
}
BENCHMARK(BM_RecorderStep)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_Clear(benchmark::State& state) {
    const bool grcg = state.range(0) != 0;
    machine::Machine machine(config_with(grcg));
    machine::CurrentMachine bind(machine);
    tova::reset_gfx_state();
    tova::gfx_start();
    const machine::MachineTime start = machine.now();
    for (auto _ : state) {
        tova::gfx_clear();
    }
    state.counters["machine_ms_per_clear"] = static_cast<double>((machine.now() - start).count()) /
                                             1e9 / static_cast<double>(state.iterations());
    state.SetLabel(grcg ? "GRCG" : "direct");
}
BENCHMARK(BM_Clear)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
