/*
 * Turns port writes into counter settings and counter 0's output into scheduler events. A control
 * word stops a counter, a complete count starts it, and for counter 0 that load computes the first
 * edge and schedules it; each edge then schedules the next. Counting itself is not simulated: a
 * read derives the value from the time passed since the load. Edge times and read values therefore
 * both hang on the load time and must round alike.
 */
#include "machine/timer/pit8253.h"

#include <nlohmann/json.hpp>

namespace machine {

namespace {

// Modes 1 and 5 belong to neither group, so no edge is scheduled for them.
bool is_periodic(std::uint8_t mode) {
    return mode == 2 || mode == 3;
}
bool is_one_shot(std::uint8_t mode) {
    return mode == 0 || mode == 4;
}

}  // namespace

Pit8253::Pit8253(Scheduler& scheduler, Counter0Output& counter0_output, const Pit8253Config& config)
    : scheduler_(scheduler), counter0_output_(counter0_output), clock_hz_(config.input_clock_hz) {
    // The event is registered once here; later code only schedules and cancels it by this id.
    edge_event_ = scheduler_.add_event<&Pit8253::on_edge>("pit8253 counter 0", this);
}

void Pit8253::reset() {
    // A pending edge must go first, or it would fire into the cleared counters.
    scheduler_.cancel(edge_event_);
    counters_ = {};
    edges_since_load_ = 0;
    edge_ = {};
    ticks_ = 0;
}

void Pit8253::map(IoBus& io) {
    for (std::uint16_t port : {kCounter0Port, kCounter1Port, kCounter2Port, kControlPort}) {
        io.map(port, this);
    }
}

std::uint32_t Pit8253::effective_count(const Counter& counter) {
    if (counter.count == 0) {
        return counter.bcd ? 10000U : 65536U;
    }
    if (counter.bcd) {
        // Each nibble a decimal digit; nibbles above 9 count as their binary value, as the chip
        // would simply count through them.
        std::uint32_t value = 0;
        // 0x1234 gives 1234, and 0x001A gives 1 * 10 + 10 = 20.
        for (int shift = 12; shift >= 0; shift -= 4) {
            value = value * 10 + ((counter.count >> shift) & 0xFU);
        }
        return value == 0 ? 10000U : value;
    }
    return counter.count;
}

Duration Pit8253::period0() const {
    return clock_cycles(static_cast<std::int64_t>(count0()), clock_hz_);
}

MachineTime Pit8253::next_edge() const {
    return scheduler_.is_scheduled(edge_event_) ? scheduler_.deadline(edge_event_)
                                                : Scheduler::far_future;
}

std::uint8_t Pit8253::read(std::uint16_t port) {
    if (port == kControlPort) {
        return 0xFF;  // the control word register cannot be read on the 8253
    }
    // The counter ports are two apart: 0x75 gives (0x75 - 0x71) / 2 = 2.
    const int index = (port - kCounter0Port) / 2;
    Counter& counter = counters_[static_cast<std::size_t>(index)];
    // A latched value holds both bytes at one moment, while unlatched byte reads each take the
    // count of their own time.
    const std::uint16_t value = counter.latched ? counter.latch_value : current_value(index);
    std::uint8_t byte = 0;
    switch (counter.access) {
        case Access::low:
            byte = static_cast<std::uint8_t>(value);
            counter.latched = false;
            break;
        case Access::high:
            byte = static_cast<std::uint8_t>(value >> 8);
            counter.latched = false;
            break;
        case Access::latch:
        case Access::low_then_high:
            byte = counter.read_high_next ? static_cast<std::uint8_t>(value >> 8)
                                          : static_cast<std::uint8_t>(value);
            // The latch must outlast the low byte and is released only once the high byte is read.
            if (counter.read_high_next) {
                counter.latched = false;
            }
            counter.read_high_next = !counter.read_high_next;
            break;
    }
    return byte;
}

void Pit8253::write(std::uint16_t port, std::uint8_t value) {
    if (port == kControlPort) {
        write_control(value);
    } else {
        write_count((port - kCounter0Port) / 2, value);
    }
}

// 0x36, for example, selects counter 0, low byte then high byte, mode 3, binary.
void Pit8253::write_control(std::uint8_t value) {
    const int index = value >> 6;
    if (index == 3) {
        return;  // no read-back command on the 8253
    }
    Counter& counter = counters_[static_cast<std::size_t>(index)];
    const auto access = static_cast<Access>((value >> 4) & 0x03);
    if (access == Access::latch) {
        // A second latch command before the first value is read out changes nothing.
        if (!counter.latched) {
            counter.latch_value = current_value(index);
            counter.latched = true;
            counter.read_high_next = false;
        }
        return;
    }
    counter.control = value;
    counter.access = access;
    counter.mode = static_cast<std::uint8_t>((value >> 1) & 0x07);
    if (counter.mode > 5) {
        counter.mode = static_cast<std::uint8_t>(counter.mode - 4);  // 6 and 7 are modes 2 and 3
    }
    counter.bcd = (value & 0x01) != 0;
    // A control word stops the counter until a new count is loaded; the output goes high.
    counter.running = false;
    counter.write_high_next = false;
    counter.read_high_next = false;
    counter.latched = false;
    counter.reload_pending = false;
    // Without this the stopped counter would still deliver the edge of its old count.
    if (index == 0) {
        scheduler_.cancel(edge_event_);
    }
}

void Pit8253::write_count(int index, std::uint8_t value) {
    Counter& counter = counters_[static_cast<std::size_t>(index)];
    std::uint16_t count = counter.partial_count;
    bool complete = true;
    switch (counter.access) {
        case Access::low:
            count = value;
            break;
        case Access::high:
            count = static_cast<std::uint16_t>(value << 8);
            break;
        case Access::latch:
        case Access::low_then_high:
            if (counter.write_high_next) {
                count = static_cast<std::uint16_t>((count & 0x00FF) | (value << 8));
            } else {
                count = static_cast<std::uint16_t>((count & 0xFF00) | value);
                // The low byte alone starts nothing; the high byte completes the count.
                complete = false;
            }
            counter.write_high_next = !counter.write_high_next;
            break;
    }
    counter.partial_count = count;
    if (counter.running && is_periodic(counter.mode)) {
        // A periodic counter takes a new count at the end of the current period.
        counter.pending_count = count;
        // Writing the low byte of yet another count withdraws a waiting one until its high byte
        // arrives, so an edge in between cannot load a half-written value.
        counter.reload_pending = complete;
        return;
    }
    counter.count = count;
    if (complete) {
        count_loaded(index);
    }
}

void Pit8253::count_loaded(int index) {
    Counter& counter = counters_[static_cast<std::size_t>(index)];
    counter.running = true;
    counter.loaded_at = scheduler_.now();
    if (index == 0) {
        // The edge count must be zero before scheduling, or a reloaded one-shot would count as
        // already fired.
        edges_since_load_ = 0;
        first_edge();
        schedule_next_edge();
    }
}

void Pit8253::schedule_next_edge() {
    const Counter& counter = counters_[0];
    if (!counter.running || !(is_periodic(counter.mode) || is_one_shot(counter.mode))) {
        scheduler_.cancel(edge_event_);
        return;
    }
    // A one-shot gives a single edge per load.
    if (is_one_shot(counter.mode) && edges_since_load_ > 0) {
        scheduler_.cancel(edge_event_);
        return;
    }
    // The time is counted from the load and not from now, so rounding does not add up.
    scheduler_.schedule(edge_event_, counter.loaded_at + Duration{edge_.picos});
}

// Edge n lies floor(n * count * 1e12 / clock) picoseconds after the load: with count * 1e12 =
// q * clock + r that is n * q plus floor(n * r / clock), whose remainder grows by r an edge.
void Pit8253::first_edge() {
    constexpr std::int64_t kPicosPerSecond = 1'000'000'000'000;
    // At 2,457,600 Hz a count of 3 gives a step of 1,220,703 ps, remainder 307,200. The largest
    // count, 65536, makes 6.5536e16 here, well within 64 bits.
    const std::int64_t period =
        static_cast<std::int64_t>(effective_count(counters_[0])) * kPicosPerSecond;
    edge_.step_picos = period / clock_hz_;
    edge_.step_rest = period % clock_hz_;
    edge_.picos = edge_.step_picos;
    edge_.rest = edge_.step_rest;
}

void Pit8253::next_edge_after_this() {
    edge_.picos += edge_.step_picos;
    edge_.rest += edge_.step_rest;
    // Both remainders are below the clock, so one subtraction is enough. With the remainder
    // 307,200 from a count of 3, the eighth edge reaches 2,457,600 and gains one picosecond:
    // 9,765,625.
    if (edge_.rest >= clock_hz_) {
        edge_.rest -= clock_hz_;
        ++edge_.picos;
    }
}

void Pit8253::on_edge(MachineTime deadline) {
    ++ticks_;
    ++edges_since_load_;
    counter0_output_.rising_edge();
    Counter& counter = counters_[0];
    if (counter.reload_pending) {
        counter.count = counter.pending_count;
        counter.reload_pending = false;
        // The new period begins at the edge's own deadline, so it joins the old one without a gap.
        counter.loaded_at = deadline;
        edges_since_load_ = 0;
        first_edge();
    } else {
        next_edge_after_this();
    }
    // This comes last because it reads the edge time and edge count updated above.
    schedule_next_edge();
}

std::uint16_t Pit8253::current_value(int index) const {
    const Counter& counter = counters_[static_cast<std::size_t>(index)];
    if (!counter.running) {
        return counter.count;
    }
    const auto n = static_cast<std::int64_t>(effective_count(counter));
    // Whole input clocks since the count was loaded: the largest c with clock_cycles(c) <= elapsed,
    // the same rounding as the edge times.
    const std::int64_t after = (scheduler_.now() - counter.loaded_at).count() + 1;
    constexpr std::int64_t kPicosPerSecond = 1'000'000'000'000;
    // Whole seconds are split off because elapsed time times clock would overflow 64 bits after
    // less than four seconds.
    const std::int64_t whole_seconds = after / kPicosPerSecond;
    const std::int64_t rest = after % kPicosPerSecond;
    const std::int64_t clocks =
        whole_seconds * clock_hz_ + (rest * clock_hz_ + kPicosPerSecond - 1) / kPicosPerSecond - 1;
    if (is_one_shot(counter.mode)) {
        return static_cast<std::uint16_t>(n - clocks);  // wraps on past zero, as the chip does
    }
    const std::int64_t phase = clocks % n;
    if (counter.mode == 3) {
        // Mode 3 counts down by two, through each half of the period.
        const std::int64_t half = (n + 1) / 2;
        const std::int64_t in_half = phase < half ? phase : phase - half;
        return static_cast<std::uint16_t>(n - 2 * in_half);
    }
    // With n = 4 the reads run 4, 3, 2, 1; a full 65536 reads as 0 in 16 bits.
    return static_cast<std::uint16_t>(n - phase);
}

nlohmann::json Pit8253::state() const {
    const Counter& counter = counters_[0];
    // Counter 0's count is given as its effective value, so a loaded 0 appears as 65536 in binary
    // mode, while counters 1 and 2 show the raw register.
    return nlohmann::json{
        {"count", count0()},
        {"control", counter.control},
        {"mode", counter.mode},
        {"bcd", counter.bcd},
        {"running", counter.running},
        {"input_clock_hz", clock_hz_},
        {"period_ps", counter.running ? period0().count() : 0},
        {"ticks", ticks_},
        {"counter1_count", counters_[1].count},
        {"counter2_count", counters_[2].count},
    };
}

}  // namespace machine
