// The browser view's pictures: a strip of the sweep (what each hand-over sends while the traces
// are drawn) and the whole screen (what a new stream starts from), as PNG bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "host/serve/screen_png.h"
#include "machine/frame.h"

namespace {

// A screen like the recorder's: a dark ground, a dotted grid, eight traces wandering across.
std::unique_ptr<machine::Frame> recorder_like_frame() {
    auto frame = std::make_unique<machine::Frame>();
    for (int y = 0; y < machine::Frame::kHeight; ++y) {
        for (int x = 0; x < machine::Frame::kWidth; ++x) {
            frame->at(x, y) =
                (x % 40 == 0 && y % 4 == 0) || (y % 40 == 0 && x % 4 == 0) ? 0x777777U : 0x000000U;
        }
    }
    static constexpr std::uint32_t kPens[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00,
                                              0xFF00FF, 0x00FFFF, 0xFFFFFF, 0x77FF77};
    std::uint32_t random = 1;
    for (int pen = 0; pen < 8; ++pen) {
        int y = 40 + pen * 40;
        for (int x = 0; x < machine::Frame::kWidth; ++x) {
            random = random * 1664525U + 1013904223U;
            y = std::clamp(y + static_cast<int>(random >> 30) - 1, 16, machine::Frame::kHeight - 1);
            frame->at(x, y) = kPens[pen];
        }
    }
    return frame;
}

void BM_SweepStripPng(benchmark::State& state) {
    const auto frame = recorder_like_frame();
    const machine::FrameRect strip{320, 0, static_cast<int>(state.range(0)),
                                   machine::Frame::kHeight};
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string png =
            host::encode_png(host::cut_rect(*frame, strip), strip.width, strip.height);
        bytes = png.size();
        benchmark::DoNotOptimize(png.data());
    }
    state.counters["png_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SweepStripPng)->Arg(16)->Arg(24)->Unit(benchmark::kMicrosecond);

void BM_WholeScreenPng(benchmark::State& state) {
    const auto frame = recorder_like_frame();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string png = host::encode_screen_png(*frame);
        bytes = png.size();
        benchmark::DoNotOptimize(png.data());
    }
    state.counters["png_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_WholeScreenPng)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
