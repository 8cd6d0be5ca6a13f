// Composition of one 640 x 400 frame from the planes against a plain copy of a frame's bytes: the
// ratio of the two is what the planar layout and the palette cost over a bare copy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "machine/frame.h"
#include "machine/graphics/compose.h"
#include "machine/machine.h"

namespace {

// Multiplying and adding modulo 2^32 from a fixed seed gives the same bytes on every run. The top
// byte is taken because the low bits of such a sequence repeat quickly: the first step gives
// 1015568748, stored as 60. `v` carries on from plane to plane, so the planes do not start alike.
void fill_planes(machine::Machine& machine) {
    std::uint32_t v = 1;
    for (std::size_t k = 0; k < 4; ++k) {
        for (std::uint8_t& b : machine.graphics().planes().plane(k)) {
            v = v * 1664525U + 1013904223U;
            b = static_cast<std::uint8_t>(v >> 24);
        }
    }
}

void BM_ComposeGraphics(benchmark::State& state) {
    machine::MachineConfig config;
    config.board.reset();
    machine::Machine machine(config);
    machine.io().write(0x6A, 0x01);
    machine.graphics().bios_set_graphics_display(true);
    fill_planes(machine);
    // Allocated once ahead of the loop, so that only composition is timed.
    auto frame = std::make_unique<machine::Frame>();
    for (auto _ : state) {
        machine::compose_graphics(machine, *frame);
        // Letting the pointer escape and then clobbering memory makes the pixels count as read;
        // otherwise the compiler could drop stores nobody uses.
        benchmark::DoNotOptimize(frame->pixels().data());
        benchmark::ClobberMemory();
    }
    // Counts frame bytes written, not plane bytes read, so the rate compares directly with the
    // plain copy's.
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(frame->pixels().size_bytes()));
}
BENCHMARK(BM_ComposeGraphics)->Unit(benchmark::kMicrosecond);

void BM_PlainFrameCopy(benchmark::State& state) {
    auto source = std::make_unique<machine::Frame>();
    auto frame = std::make_unique<machine::Frame>();
    for (std::size_t i = 0; i < source->pixels().size(); ++i) {
        // The odd multiplier, cut to 32 bits, gives every pixel a different value: index 2 becomes
        // 1013904226.
        source->pixels()[i] = static_cast<std::uint32_t>(i * 2654435761U);
    }
    for (auto _ : state) {
        std::memcpy(frame->pixels().data(), source->pixels().data(), frame->pixels().size_bytes());
        benchmark::DoNotOptimize(frame->pixels().data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(frame->pixels().size_bytes()));
}
BENCHMARK(BM_PlainFrameCopy)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
