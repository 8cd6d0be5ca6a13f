// What charging each seam call its time costs by itself, apart from the model: a loop of VRAM byte
// stores as a program's fill makes them, with the machine's way of counting time (a subtraction
// from the time left, kept in memory because any call may end at a boundary, and a branch) and
// with the same count kept in a register (what charging several calls at once would allow).
// Back-to-back calls wait on each other's subtraction through memory.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

namespace {

constexpr std::int64_t kStorePs = 250'000;
constexpr std::int64_t kPlenty = std::int64_t{1} << 62;
constexpr int kStores = 4096;

std::array<std::uint8_t, 0x8000> g_plane{};
std::int64_t g_time_left = kPlenty;

// The plane as the machine's: stored to and read elsewhere, so that no store is left out.
std::uint8_t* plane() {
    std::uint8_t* bytes = g_plane.data();
    benchmark::DoNotOptimize(bytes);
    return bytes;
}

[[gnu::noinline]] void boundary() {
    g_time_left = kPlenty;
}
[[gnu::noinline]] std::int64_t boundary_in_register() {
    return kPlenty;
}

void BM_StoresAlone(benchmark::State& state) {
    std::uint8_t* const bytes = plane();
    for (auto _ : state) {
        for (int i = 0; i < kStores; ++i) {
            bytes[static_cast<std::size_t>(i) & 0x7FFF] = 0xFF;
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations() * kStores);
}

void BM_StoresChargedInMemory(benchmark::State& state) {
    std::uint8_t* const bytes = plane();
    for (auto _ : state) {
        for (int i = 0; i < kStores; ++i) {
            bytes[static_cast<std::size_t>(i) & 0x7FFF] = 0xFF;
            benchmark::ClobberMemory();
            g_time_left -= kStorePs;
            if (g_time_left < 0) [[unlikely]] {
                boundary();
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kStores);
}

void BM_StoresChargedInRegister(benchmark::State& state) {
    std::int64_t time_left = kPlenty;
    std::uint8_t* const bytes = plane();
    for (auto _ : state) {
        for (int i = 0; i < kStores; ++i) {
            bytes[static_cast<std::size_t>(i) & 0x7FFF] = 0xFF;
            benchmark::ClobberMemory();
            time_left -= kStorePs;
            if (time_left < 0) [[unlikely]] {
                time_left = boundary_in_register();
            }
        }
    }
    benchmark::DoNotOptimize(time_left);
    state.SetItemsProcessed(state.iterations() * kStores);
}

}  // namespace

BENCHMARK(BM_StoresAlone);
BENCHMARK(BM_StoresChargedInMemory);
BENCHMARK(BM_StoresChargedInRegister);
BENCHMARK_MAIN();
