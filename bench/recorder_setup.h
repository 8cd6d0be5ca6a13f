// The recorder as the display benchmarks start it: program-start state, then the display of
// `mode` (0 sweep, 1 scroll) at the speed index with all eight channels on and the zero marks,
// the sampling interrupt running and the screen cleared.
#pragma once

#include <cstdint>

#include "acquisition/acquisition.h"
#include "display/display.h"
#include "gfx/gfx.h"
#include "recorder/settings.h"

namespace tova {

inline void start_display_for_bench(std::uint8_t mode, std::uint16_t speed_index) {
    reset_settings();
    reset_acquisition_state();
    reset_trace_state();
    reset_gfx_state();
    settings.display_mode = mode;
    settings.speed_index = speed_index;
    settings.zero_marks = 1;
    gfx_start();
    gfx_set_line_pattern(0xFF);
    acquisition_start();
    gfx_clear();
    restart_traces();
}

inline void display_step(std::uint8_t mode) {
    if (mode == 0) {
        sweep_step();
    } else {
        scroll_step();
    }
}

}  // namespace tova
