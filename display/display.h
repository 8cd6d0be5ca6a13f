// TOVA's trace display: pens, zero-point marks and labels shared by both modes; the sweep display
// (mode 0) and the scroll display (mode 1).
#pragma once

#include <array>
#include <cstdint>

#include "gfx/gfx.h"

namespace tova {

inline constexpr std::array<std::uint16_t, 36> speed_table{
    1,    2,    3,    4,    5,    6,     7,     8,     10,    15,    20,    30,
    40,   50,   80,   100,  150,  200,   300,   400,   500,   800,   1000,  1500,
    2000, 3000, 4000, 5000, 8000, 10000, 15000, 20000, 30000, 40000, 50000, 60000};

// The speed value of the current speed index (an index beyond the table is made safe here).
std::uint16_t current_speed();

enum class DisplayMode : std::uint8_t { sweep = 0, scroll = 1 };

struct TracePen {
    std::uint16_t started = 0;
    LineRecord line{};
};

struct TraceState {
    std::array<TracePen, 8> pens{};
    std::uint16_t label_channel = 0;
    // Sweep: the current column 0..639. Scroll: the row counter 0..9999.
    std::uint16_t trace_position = 0;
};

extern TraceState trace;

void reset_trace_state();

void update_pen(std::uint16_t channel, DisplayMode mode, std::uint16_t column);
void draw_zero_dots(DisplayMode mode, std::uint16_t position);
void draw_channel_label(DisplayMode mode, std::uint16_t position);
void sweep_step();
void enter_column(std::uint16_t column);
void restart_traces();
void scroll_step();

}  // namespace tova
