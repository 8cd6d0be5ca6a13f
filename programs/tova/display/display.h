// TOVA's trace display: pens, zero-point marks and labels shared by both modes; the sweep display
// (mode 0) and the scroll display (mode 1).
#pragma once

#include <array>
#include <cstdint>

#include "gfx/gfx.h"

namespace tova {

// Ticks per display step (a column in sweep mode, a row in scroll mode), by speed index.
inline constexpr std::array<std::uint16_t, 36> speed_table{
    1,    2,    3,    4,    5,    6,     7,     8,     10,    15,    20,    30,
    40,   50,   80,   100,  150,  200,   300,   400,   500,   800,   1000,  1500,
    2000, 3000, 4000, 5000, 8000, 10000, 15000, 20000, 30000, 40000, 50000, 60000};

// The speed value of the current speed index. An index beyond the table (only from a damaged
// parameter file) reads the table's last entry.
std::uint16_t current_speed();

enum class DisplayMode : std::uint8_t { sweep = 0, scroll = 1 };

// Screen geometry of the trace display.
inline constexpr std::uint16_t kScreenWidth = 640;
inline constexpr std::uint16_t kScreenHeight = 400;
inline constexpr std::uint16_t kCursorBottom = 368;  // the cursor covers rows 0..368
inline constexpr std::uint16_t kScrollPenRow = 367;  // the pens' row in scroll mode
inline constexpr std::uint16_t kScrollRowWrap = 10000;
inline constexpr std::uint16_t kSweepLabelPeriod = 500;
inline constexpr std::uint16_t kScrollLabelPeriod = 300;

struct TracePen {
    // 0: the next point is drawn alone; 1: it is joined to the previous one.
    std::uint16_t started = 0;
    // (x1, y1) the previous point, (x2, y2) the current one, colour of the current point.
    LineRecord line{};
};

struct TraceState {
    std::array<TracePen, 8> pens{};
    // The channel (0..7) whose label is due next.
    std::uint16_t label_channel = 0;
    // Sweep: the current column 0..639. Scroll: the row counter 0..9999.
    std::uint16_t trace_position = 0;
};

extern TraceState trace;

// Back to the state at program load: pens unstarted at (0, 0), column 0, label of channel 1 next.
void reset_trace_state();

// The deflection of a sample in pixels: sample >> range, 0 for a range of 8 or more.
std::uint16_t deflection(std::uint8_t sample, std::uint16_t range);
// The pen's point for a deflection in each mode, clamped to the screen edges as the modes define.
std::uint16_t sweep_y(std::uint16_t zero, std::uint16_t deflection);
std::uint16_t scroll_x(std::uint16_t zero, std::uint16_t deflection);

void update_pen(std::uint16_t channel, DisplayMode mode, std::uint16_t column);
void draw_zero_dots(DisplayMode mode, std::uint16_t position);
void draw_channel_label(DisplayMode mode, std::uint16_t position);
void sweep_step();
void enter_column(std::uint16_t column);
void restart_traces();
void scroll_step();

// The current sweep column (or scroll row counter), for the main loop's pause rule.
inline std::uint16_t trace_position() {
    return trace.trace_position;
}

}  // namespace tova
