// TOVA's sampling: the 8253 tick of about 1 ms, its interrupt service that converts one enabled A/D
// input per tick in rotation, and the sample store and counters it shares with the main loop.
//
// Sharing rules: the interrupt and the main loop share only the atomics below, each read or written
// in one indivisible access; read-modify-writes of the main loop use fetch_or / fetch_and.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "platform/platform.h"

namespace tova {

inline constexpr std::uint8_t kBoardSilent = 0x01;    // acq_status bit 0: the echo test failed
inline constexpr std::uint8_t kResultMissing = 0x02;  // acq_status bit 1: a tick found no result

struct AcquisitionState {
    std::array<std::atomic<std::uint8_t>, 8> sample_store{};
    std::atomic<std::uint16_t> tick_count{0};
    std::atomic<std::uint16_t> scan_count{0};
    std::atomic<std::uint8_t> acq_status{0};
    // Owned by the interrupt and by acquisition_start / acquisition_stop.
    std::uint8_t current_channel = 0;
    platform::FarPointer saved_timer_vector{};
    // Set once acquisition_start has taken the old vector: acquisition_stop puts back only a
    // vector that was really taken.
    bool vector_saved = false;
};

extern AcquisitionState acquisition;

// Back to the state at program load.
void reset_acquisition_state();

void acquisition_start();
void acquisition_stop();
// The handler of interrupt 0x08; the program never calls it.
void sampling_interrupt();

}  // namespace tova
