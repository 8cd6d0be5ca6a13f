// The text layer of one frame over a full text screen: what the window pays per published frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "machine/machine.h"
#include "machine/text/shift_jis.h"
#include "machine/text/text_render.h"

namespace {

void BM_RenderFullTextScreen(benchmark::State& state) {
    machine::Machine machine;
    const std::string row = machine::sjis::utf8_to_cp932(
                                "ABCDEFGHIJ0123456789ｱｲｳｴｵ漢字かなカナ表示速度設定値 : 60000   ")
                                .value();
    for (int r = 0; r < 24; ++r) {
        machine.text().output("\x1B[" + std::to_string(r + 1) + ";1H" + row.substr(0, 80));
    }
    auto frame_store = std::make_unique<machine::Frame>();
    machine::Frame& frame = *frame_store;
    machine::render_text_layer(machine, frame);  // fonts loaded outside the timing
    for (auto _ : state) {
        machine::render_text_layer(machine, frame);
        benchmark::DoNotOptimize(frame.pixels().data());
    }
}
BENCHMARK(BM_RenderFullTextScreen)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
