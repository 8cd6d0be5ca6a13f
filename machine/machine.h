// The PC-98 model that the programs run on: clock and event queue, I/O bus, memory, the CPU's
// interrupt flag and interrupt entry, the master 8259, and the devices the programs touch.
//
// One program thread drives the machine. Every platform call charges its nominal cost with
// `charge`, which advances machine time, runs the timed events that fell due and delivers a pending
// interrupt when the interrupt flag is set: a platform call is an instruction boundary.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "machine/board/ad_da_board.h"
#include "machine/cpu_flags.h"
#include "machine/dos/dos.h"
#include "machine/graphics/graphics.h"
#include "machine/ignored_ports.h"
#include "machine/io_bus.h"
#include "machine/machine_time.h"
#include "machine/memory.h"
#include "machine/pic8259.h"
#include "machine/printer/printer.h"
#include "machine/scheduler.h"
#include "machine/text/text_console.h"
#include "machine/timer/pit8253.h"
#include "platform/seam_types.h"

namespace machine {

// Thrown through the program's stack when the process ends (MS-DOS function 4Ch).
struct ProcessExit {
    std::uint8_t code = 0;
};

// Thrown through the program's stack when the host stops a program that is still running.
struct RunStopped {
    enum class Reason : std::uint8_t { run_limit, host_request };
    Reason reason = Reason::run_limit;
};

struct MachineConfig {
    // BIOS work area 0000:0501 bit 7: the 8253 runs at 1.9968 MHz (true) or 2.4576 MHz (false).
    bool timer_clock_1_9968mhz = false;
    // 0000:054C bit 1: a GRCG is fitted.
    bool grcg_present = true;
    // 0000:054D bit 5: the GDC runs at 5 MHz from boot.
    bool gdc_5mhz = false;
    // nullopt: no board on the bus.
    std::optional<AdDaBoardConfig> board = AdDaBoardConfig{};
    DosConfig dos;
    GraphicsConfig graphics;
    PrinterConfig printer;
    TextConsoleConfig text;
};

class Machine {
  public:
    explicit Machine(MachineConfig config = {});
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    [[nodiscard]] const MachineConfig& config() const { return config_; }

    // --- time ---------------------------------------------------------------------------------
    [[nodiscard]] MachineTime now() const { return scheduler_.now(); }
    // An instruction boundary after work that took `cost`: time advances, due events run, and a
    // pending interrupt is delivered if the interrupt flag is set. Every platform call comes
    // here, so the common case is one comparison: the scheduler's attention time is already "at
    // once" while an interrupt waits with the flag set.
    void charge(Duration cost) {
        scheduler_.pass(cost);
        if (scheduler_.attention_due()) [[unlikely]] {
            boundary();
        }
    }
    // The same on the current machine, whose time left lies at one fixed address.
    static void charge_current(Duration cost);
    // Lets time jump to the next timed event (an idle wait that nothing but an event can end),
    // but never past `limit`.
    void idle_until_next_event(MachineTime limit);

    Scheduler& scheduler() { return scheduler_; }

    // Stops the running program at the next boundary once machine time reaches `limit`.
    void set_run_limit(std::optional<MachineTime> limit) {
        run_limit_ = limit;
        update_attention();
    }
    // Asks the running program to stop at the next boundary (the window was closed).
    void request_stop() {
        stop_requested_ = true;
        update_attention();
    }

    // A host hook run every `interval` of machine time (the window's throttle, event pump and
    // frame publishing). The hook may call `request_stop`.
    void set_host_hook(Duration interval, std::function<void()> hook);

    // --- CPU ----------------------------------------------------------------------------------
    [[nodiscard]] bool interrupts_enabled() const { return cpu_.interrupt; }
    void set_interrupt_flag(bool enabled);
    // The far address under which a program handler lives; the same handler gets the same address.
    platform::FarPointer register_handler(platform::InterruptHandler handler);
    // Runs the program handler that lives at `target` as a software interrupt (INT n through a
    // vector, interrupt flag cleared, restored at IRET). False when no program handler lives there.
    bool call_program_handler(platform::FarPointer target);
    // Built-in (BIOS or DOS) handler for a vector: the boot vector table points at these.
    platform::FarPointer bios_vector(std::uint8_t number) const;
    [[nodiscard]] std::uint64_t interrupts_delivered(std::uint8_t vector) const {
        return delivered_[vector];
    }
    [[nodiscard]] bool in_interrupt() const { return interrupt_depth_ > 0; }

    // --- buses and devices --------------------------------------------------------------------
    IoBus& io() { return io_; }
    Memory& memory() { return memory_; }
    [[nodiscard]] const Memory& memory() const { return memory_; }
    Pic8259& pic() { return pic_; }
    [[nodiscard]] const Pic8259& pic() const { return pic_; }
    Pit8253& timer() { return timer_; }
    TextConsole& text() { return text_; }
    [[nodiscard]] const TextConsole& text() const { return text_; }
    Graphics& graphics() { return graphics_; }
    [[nodiscard]] const Graphics& graphics() const { return graphics_; }
    Printer& printer() { return printer_; }
    Dos& dos() { return dos_; }
    // nullptr when no board is fitted.
    AdDaBoard* board() { return board_.get(); }
    [[nodiscard]] const AdDaBoard* board() const { return board_.get(); }

    // The vector table entry of interrupt `number` (0000:number*4).
    [[nodiscard]] platform::FarPointer vector(std::uint8_t number) const;
    void set_vector(std::uint8_t number, platform::FarPointer pointer);

    // The whole observable state, for the state dump.
    [[nodiscard]] nlohmann::json state() const;

  private:
    void boundary();
    void deliver_pending_interrupt();
    [[nodiscard]] nlohmann::json io_state() const;
    void check_stop() const;
    void run_host_hook(MachineTime deadline);
    // The scheduler's limit: the run limit, or at once after a request to stop or while an
    // interrupt can be taken.
    void update_attention() {
        const bool at_once = stop_requested_ || (cpu_.interrupt && interrupt_requested_);
        scheduler_.set_limit(at_once ? MachineTime::min()
                                     : run_limit_.value_or(MachineTime::max()));
    }
    void set_cpu_interrupt_flag(bool enabled) {
        cpu_.interrupt = enabled;
        update_attention();
    }

    // Counter 0 of the 8253 drives IR0 of the 8259.
    class TimerIrqLine final : public Pit8253::Counter0Output {
      public:
        explicit TimerIrqLine(Pic8259& pic) : pic_(pic) {}
        void rising_edge() override { pic_.raise(0); }

      private:
        Pic8259& pic_;
    };

    // The 8259's INT output on the CPU's INTR input.
    class InterruptInput final : public Pic8259::Output {
      public:
        explicit InterruptInput(Machine& machine) : machine_(machine) {}
        void int_changed(bool requesting) override {
            machine_.interrupt_requested_ = requesting;
            machine_.update_attention();
        }

      private:
        Machine& machine_;
    };

    // The CPU waiting in a BIOS or DOS routine.
    class BiosWait final : public CpuWait {
      public:
        explicit BiosWait(Machine& machine) : machine_(machine) {}
        [[nodiscard]] MachineTime now() const override { return machine_.now(); }
        void idle_until_next_event(MachineTime limit) override {
            machine_.idle_until_next_event(limit);
        }

      private:
        Machine& machine_;
    };

    MachineConfig config_;
    // What every platform call reads, side by side (the bus's table is half a megabyte).
    Scheduler scheduler_;
    CpuFlags cpu_;
    Pic8259 pic_;
    Memory memory_;
    IoBus io_;
    IgnoredPorts ignored_ports_;
    TimerIrqLine timer_irq_line_{pic_};
    InterruptInput interrupt_input_{*this};
    bool interrupt_requested_ = false;
    Pit8253 timer_;
    BiosWait bios_wait_{*this};
    TextConsole text_;
    Graphics graphics_;
    Printer printer_;
    Dos dos_;
    std::unique_ptr<AdDaBoard> board_;

    int interrupt_depth_ = 0;
    std::vector<platform::InterruptHandler> handlers_;
    std::vector<std::uint64_t> delivered_ = std::vector<std::uint64_t>(256, 0);

    std::optional<MachineTime> run_limit_;
    bool stop_requested_ = false;
    Scheduler::EventId host_hook_event_ = 0;
    bool host_hook_registered_ = false;
    Duration host_hook_interval_{};
    std::function<void()> host_hook_;
};

namespace detail {
// Set only by CurrentMachine; read inline by every platform call.
inline Machine* current = nullptr;
// `current` and what goes with it (detail::current_memory, current_plane_store, the time left).
void make_current(Machine* machine);
}  // namespace detail

// The machine that the platform calls of the running program reach.
inline Machine& current_machine() {
    return *detail::current;
}

inline void Machine::charge_current(Duration cost) {
    detail::current_time_left -= cost;
    if (detail::current_time_left < Duration{0}) [[unlikely]] {
        detail::current->boundary();
    }
}
inline bool has_current_machine() {
    return detail::current != nullptr;
}

// Makes `machine` the current one for its lifetime (tests and the host runner).
class CurrentMachine {
  public:
    explicit CurrentMachine(Machine& machine);
    ~CurrentMachine();
    CurrentMachine(const CurrentMachine&) = delete;
    CurrentMachine& operator=(const CurrentMachine&) = delete;

  private:
    Machine* previous_;
};

}  // namespace machine
