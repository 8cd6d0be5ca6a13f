// The 8253 interval timer: counter 0 at port 0x71 (its output is IRQ 0), counters 1 and 2 at 0x73
// and 0x75 (speaker and serial clock, kept as registers only), the control word register at 0x77.
//
// The input clock is a crystal of 1.9968 MHz or 2.4576 MHz (the machine fits the one that the BIOS
// work-area byte 0000:0501 bit 7 names). Counter 0 in mode 2 or 3 gives one rising edge of its
// output once per period (the machine wires that output to IR0 of the 8259); the edges lie at
// absolute times computed from whole clock counts since the count was loaded, so long runs do not
// drift. Mode 0 and 4 give one edge at the end of the count; modes 1 and 5 wait for a gate edge,
// which counter 0's gate (tied high) never gives.
//
// At boot counter 0 is idle: the PC-98 BIOS programs it only for its interval-timer service
// (INT 1Ch, a one-shot on request) and MS-DOS keeps no periodic tick of its own, so no tick runs
// until a program loads a count. IRQ 0 is masked at boot as well.
#pragma once

#include <array>
#include <cstdint>

#include <nlohmann/json_fwd.hpp>

#include "machine/io_bus.h"
#include "machine/machine_time.h"
#include "machine/scheduler.h"

namespace machine {

struct Pit8253Config {
    static constexpr std::int64_t kClock1_9968MHz = 1'996'800;
    static constexpr std::int64_t kClock2_4576MHz = 2'457'600;

    std::int64_t input_clock_hz = kClock2_4576MHz;
};

class Pit8253 final : public IoDevice {
  public:
    static constexpr std::uint16_t kCounter0Port = 0x71;
    static constexpr std::uint16_t kCounter1Port = 0x73;
    static constexpr std::uint16_t kCounter2Port = 0x75;
    static constexpr std::uint16_t kControlPort = 0x77;
    static constexpr std::int64_t kClock1_9968MHz = Pit8253Config::kClock1_9968MHz;
    static constexpr std::int64_t kClock2_4576MHz = Pit8253Config::kClock2_4576MHz;

    // Where counter 0's output goes: told of each rising edge.
    class Counter0Output {
      public:
        virtual ~Counter0Output() = default;
        virtual void rising_edge() = 0;
    };

    Pit8253(Scheduler& scheduler, Counter0Output& counter0_output, const Pit8253Config& config);
    Pit8253(const Pit8253&) = delete;
    Pit8253& operator=(const Pit8253&) = delete;

    // The power-on state: every counter idle, no count loaded.
    void reset();
    // Decodes ports 0x71..0x77 on `io`.
    void map(IoBus& io);

    std::uint8_t read(std::uint16_t port) override;
    void write(std::uint16_t port, std::uint8_t value) override;

    // Counter 0 as loaded: the count (0 stands for 65536), the mode, the period of its output.
    [[nodiscard]] std::uint32_t count0() const { return effective_count(counters_[0]); }
    [[nodiscard]] std::uint8_t mode0() const { return counters_[0].mode; }
    [[nodiscard]] bool running0() const { return counters_[0].running; }
    [[nodiscard]] Duration period0() const;
    // Rising edges of counter 0's output (IRQ 0 requests) since power-on.
    [[nodiscard]] std::uint64_t ticks() const { return ticks_; }
    [[nodiscard]] std::int64_t input_clock_hz() const { return clock_hz_; }
    // When counter 0's output rises next (Scheduler::far_future when it does not).
    [[nodiscard]] MachineTime next_edge() const;

    [[nodiscard]] nlohmann::json state() const;

  private:
    // Read/write order of the count register (bits 5-4 of the control word).
    enum class Access : std::uint8_t { latch = 0, low = 1, high = 2, low_then_high = 3 };

    struct Counter {
        std::uint8_t control = 0;
        std::uint8_t mode = 0;
        bool bcd = false;
        Access access = Access::low_then_high;
        std::uint16_t count = 0;          // as loaded; 0 = 65536 (10000 in BCD)
        std::uint16_t partial_count = 0;  // the bytes written so far
        bool running = false;             // a full count was loaded since the last control word
        bool write_high_next = false;     // low_then_high: the next write is the high byte
        bool read_high_next = false;
        bool latched = false;
        std::uint16_t latch_value = 0;
        bool reload_pending = false;  // a new count waits for the end of the current period
        std::uint16_t pending_count = 0;
        MachineTime loaded_at{};  // when counting began with `count`
    };

    static std::uint32_t effective_count(const Counter& counter);
    void write_control(std::uint8_t value);
    void write_count(int index, std::uint8_t value);
    void count_loaded(int index);
    [[nodiscard]] std::uint16_t current_value(int index) const;
    void schedule_next_edge();
    // Counter 0's next edge after a load, and after each edge (an addition, not a division).
    void first_edge();
    void next_edge_after_this();
    void on_edge(MachineTime deadline);

    Scheduler& scheduler_;
    Counter0Output& counter0_output_;
    std::int64_t clock_hz_;
    std::array<Counter, 3> counters_{};
    Scheduler::EventId edge_event_ = 0;
    std::uint64_t edges_since_load_ = 0;  // counter 0 edges since `loaded_at`
    // When counter 0's next edge lies after `loaded_at`, and the remainder of its division by
    // the clock; the same for one period.
    struct EdgeTime {
        std::int64_t picos = 0;
        std::int64_t rest = 0;
        std::int64_t step_picos = 0;
        std::int64_t step_rest = 0;
    };
    EdgeTime edge_;
    std::uint64_t ticks_ = 0;
};

}  // namespace machine
