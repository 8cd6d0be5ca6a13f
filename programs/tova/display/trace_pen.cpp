// What both display modes share: sample to pen position, joining points into traces, zero-point
// marks and the staggered channel labels.
#include <algorithm>

#include "acquisition/acquisition.h"
#include "display/display.h"
#include "recorder/settings.h"

namespace tova {

TraceState trace;

namespace {

// Largest shift that still leaves a bit of an 8-bit sample.
constexpr std::uint16_t kMaxRange = 7;
constexpr std::uint16_t kLabelSlot = 16;

bool channel_enabled(std::uint16_t channel) {
    return (settings.enable_mask.load() & (1U << channel)) != 0;
}

std::uint16_t zero_of(DisplayMode mode, std::uint16_t channel) {
    return mode == DisplayMode::sweep ? settings.sweep_zero[channel]
                                      : settings.scroll_zero[channel];
}

}  // namespace

void reset_trace_state() {
    trace = TraceState{};
}

std::uint16_t current_speed() {
    const std::size_t index = std::min<std::size_t>(settings.speed_index, speed_table.size() - 1);
    return speed_table[index];
}

std::uint16_t deflection(std::uint8_t sample, std::uint16_t range) {
    // A range beyond 7 comes only from a damaged parameter file; every bit would be shifted out,
    // so it is a deflection of 0 rather than an oversized shift.
    if (range > kMaxRange) {
        return 0;
    }
    return static_cast<std::uint16_t>(sample >> range);
}

std::uint16_t sweep_y(std::uint16_t zero, std::uint16_t deflection) {
    // Above the top edge the trace runs along row 0.
    return zero >= deflection ? static_cast<std::uint16_t>(zero - deflection) : std::uint16_t{0};
}

std::uint16_t scroll_x(std::uint16_t zero, std::uint16_t deflection) {
    // Summed without 16-bit wrap-around: a damaged zero position beyond the edge stays at it.
    const unsigned x = unsigned{zero} + deflection;
    return x >= kScreenWidth ? static_cast<std::uint16_t>(kScreenWidth - 1)
                             : static_cast<std::uint16_t>(x);
}

void update_pen(std::uint16_t channel, DisplayMode mode, std::uint16_t column) {
    TracePen& pen = trace.pens[channel];
    if (!channel_enabled(channel)) {
        pen.started = 0;
        return;
    }
    // One indivisible byte read; the interrupt may replace the sample at any moment.
    const std::uint8_t sample = acquisition.sample_store[channel].load();
    const std::uint16_t d = deflection(sample, settings.channel_range[channel]);
    const std::uint16_t zero = zero_of(mode, channel);
    std::uint16_t x = column;
    std::uint16_t y = kScrollPenRow;
    if (mode == DisplayMode::sweep) {
        y = sweep_y(zero, d);
    } else {
        x = scroll_x(zero, d);
    }
    LineRecord& line = pen.line;
    if (pen.started == 0) {
        pen.started = 1;
        line.x2 = x;
        line.y2 = y;
        line.colour = settings.channel_colour[channel];
        gfx_draw_point(PointRecord{line.x2, line.y2, line.colour});
        return;
    }
    line.x1 = line.x2;
    line.y1 = line.y2;
    line.x2 = x;
    line.y2 = y;
    line.colour = settings.channel_colour[channel];
    gfx_draw_line(line);
}

void draw_zero_dots(DisplayMode mode, std::uint16_t position) {
    if (settings.zero_marks != 1 || position % 10 != 0) {
        return;
    }
    for (std::uint16_t channel = 0; channel < 8; ++channel) {
        if (!channel_enabled(channel)) {
            continue;
        }
        PointRecord dot{};
        if (mode == DisplayMode::sweep) {
            dot.x = position;
            dot.y = settings.sweep_zero[channel];
        } else {
            dot.x = settings.scroll_zero[channel];
            dot.y = kScrollPenRow;
        }
        dot.colour = settings.channel_colour[channel];
        gfx_draw_point(dot);
    }
}

void draw_channel_label(DisplayMode mode, std::uint16_t position) {
    const std::uint16_t period =
        mode == DisplayMode::sweep ? kSweepLabelPeriod : kScrollLabelPeriod;
    const std::uint16_t channel = trace.label_channel;
    if (position % period != kLabelSlot * (channel + 1U)) {
        return;
    }
    if (channel_enabled(channel)) {
        const LineRecord& last = trace.pens[channel].line;
        CharRecord label{};
        label.code = static_cast<std::uint16_t>('1' + channel);
        label.colour = last.colour;
        if (mode == DisplayMode::sweep) {
            // The digit covers the eight columns just written, above the last segment, or below
            // it when there is no room above.
            label.x = static_cast<std::uint16_t>(position - 8);
            const int above = int{std::min(last.y1, last.y2)} - 12;
            label.y = above >= 0 ? static_cast<std::uint16_t>(above)
                                 : static_cast<std::uint16_t>(std::max(last.y1, last.y2) + 4);
        } else {
            // Right of the last segment, or left of it near the right edge. Left of a segment
            // that starts below x = 12 wraps to a large value, which the driver does not draw.
            label.y = kScrollPenRow - 7;
            const std::uint16_t right = static_cast<std::uint16_t>(std::max(last.x1, last.x2) + 4);
            label.x =
                right < 624 ? right : static_cast<std::uint16_t>(std::min(last.x1, last.x2) - 12);
        }
        gfx_draw_char(label);
    }
    trace.label_channel = static_cast<std::uint16_t>((channel + 1) % 8);
}

}  // namespace tova
