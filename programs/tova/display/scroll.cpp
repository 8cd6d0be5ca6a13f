// Scroll display: the pens write on row 367 and the hardware scroll moves the picture up one row
// per speed period.
#include "acquisition/acquisition.h"
#include "display/display.h"

namespace tova {

void scroll_step() {
    for (std::uint16_t channel = 0; channel < 8; ++channel) {
        update_pen(channel, DisplayMode::scroll, 0);
    }
    if (acquisition.tick_count.load() < current_speed()) {
        return;
    }
    acquisition.tick_count.store(0);
    const std::uint16_t row = trace.trace_position;
    draw_zero_dots(DisplayMode::scroll, row);
    draw_channel_label(DisplayMode::scroll, row);
    trace.trace_position = static_cast<std::uint16_t>((row + 1U) % kScrollRowWrap);
    gfx_scroll(1);
}

}  // namespace tova
