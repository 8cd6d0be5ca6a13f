// Sweep display: the pens travel left to right, one column per speed period, over a still screen
// that is wiped one column ahead of them.
#include "acquisition/acquisition.h"
#include "display/display.h"
#include "recorder/settings.h"

namespace tova {

namespace {

constexpr std::uint16_t kEraseColour = 15;

void unstart_pens() {
    for (TracePen& pen : trace.pens) {
        pen.started = 0;
    }
}

}  // namespace

void enter_column(std::uint16_t column) {
    if (column + 1U < kScreenWidth) {
        const auto next = static_cast<std::uint16_t>(column + 1);
        gfx_draw_line(LineRecord{next, 0, next, kCursorBottom, settings.cursor_colour});
    }
    // Erasing in colour 15 clears all four planes: the column returns to the background,
    // including the cursor drawn there one step earlier.
    gfx_erase_line(
        LineRecord{column, 0, column, static_cast<std::uint16_t>(kScreenHeight - 1), kEraseColour});
    draw_zero_dots(DisplayMode::sweep, column);
}

void sweep_step() {
    const std::uint16_t column = trace.trace_position;
    for (std::uint16_t channel = 0; channel < 8; ++channel) {
        update_pen(channel, DisplayMode::sweep, column);
    }
    if (acquisition.tick_count.load() < current_speed()) {
        return;
    }
    // Ticks beyond the period are dropped: a stalled loop costs one column, not a catch-up.
    acquisition.tick_count.store(0);
    const auto next = static_cast<std::uint16_t>(column + 1);
    if (next < kScreenWidth) {
        trace.trace_position = next;
        enter_column(next);
        draw_channel_label(DisplayMode::sweep, next);
        return;
    }
    // Back to the left edge; no line joins column 639 to column 0.
    trace.trace_position = 0;
    unstart_pens();
    enter_column(0);
}

void restart_traces() {
    trace.trace_position = 0;
    unstart_pens();
    trace.label_channel = 0;
    if (settings.display_mode == 0) {
        enter_column(0);
    }
}

}  // namespace tova
