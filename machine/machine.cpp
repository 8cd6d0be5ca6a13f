/*
 * Builds the machine from its devices and runs what happens between a program's instructions. The
 * constructor fills the vector table and work area, then resets and connects the devices. After
 * that, control enters through a time charge: when the scheduler wants attention, due events run,
 * at most one pending interrupt is delivered and the stop conditions are tested. Program handlers
 * are host functions kept in a list, so the vector table holds made-up far addresses that are
 * turned back into list positions. One machine at a time is current, and switching moves the
 * shared pointers and time counter along.
 */
#include "machine/machine.h"
#include "machine/state_text.h"

#include <nlohmann/json.hpp>

#include "machine/costs.h"

namespace machine {

namespace {

// Program handlers live in a code segment of their own; the BIOS's in F000.
constexpr std::uint16_t kProgramCodeSegment = 0x2000;
constexpr std::uint16_t kBiosSegment = 0xF000;
constexpr std::uint16_t kBiosVectorOffsetBase = 0x1000;

// BIOS work-area bytes.
constexpr std::uint32_t kTimerClockByte = 0x0501;
constexpr std::uint32_t kGrcgByte = 0x054C;
constexpr std::uint32_t kGdcClockByte = 0x054D;

// The crystal fitted is the one the work-area byte 0000:0501 names.
Pit8253Config timer_config(const MachineConfig& config) {
    Pit8253Config timer;
    timer.input_clock_hz = config.timer_clock_1_9968mhz ? Pit8253Config::kClock1_9968MHz
                                                        : Pit8253Config::kClock2_4576MHz;
    return timer;
}

}  // namespace

// The class declares config_ first, so it is filled before the timer, text and printer
// initialisers read it.
Machine::Machine(MachineConfig config)
    : config_(std::move(config)),
      timer_(scheduler_, timer_irq_line_, timer_config(config_)),
      text_(bios_wait_, memory_, config_.text),
      graphics_(scheduler_, cpu_, memory_),
      printer_(bios_wait_, config_.printer) {
    // Boot vector table: every vector points at a built-in routine of the BIOS.
    for (int n = 0; n < 256; ++n) {
        set_vector(static_cast<std::uint8_t>(n), bios_vector(static_cast<std::uint8_t>(n)));
    }
    std::uint8_t* work = memory_.raw(0);
    // Must follow the same setting as timer_config, so that a program reading bit 7 sees the clock
    // the timer was given.
    work[kTimerClockByte] = config_.timer_clock_1_9968mhz ? 0x80 : 0x00;
    work[kGrcgByte] = config_.grcg_present ? 0x02 : 0x00;
    work[kGdcClockByte] = config_.gdc_5mhz ? 0x20 : 0x00;

    ignored_ports_.map(io_);
    pic_.reset();
    // Attaching calls int_changed at once, which runs update_attention; in the constructor body
    // the members it reads are already initialised.
    pic_.attach_output(&interrupt_input_);
    pic_.map(io_);
    timer_.reset();
    timer_.map(io_);
    text_.reset();
    graphics_.reset();
    graphics_.map(io_, memory_);
    printer_.reset();
    dos_.attach(*this, config_.dos);
    // Standard output is the console device: its bytes go onto the text screen.
    dos_.set_console_output([this](std::uint8_t byte) { text_.output(byte); });
    if (config_.board.has_value()) {
        board_ = std::make_unique<AdDaBoard>(scheduler_, *config_.board);
        board_->reset();
        board_->map(io_);
    }
}

Machine::~Machine() {
    // The members are still alive here, which make_current needs in order to unbind this machine's
    // scheduler.
    if (detail::current == this) {
        detail::make_current(nullptr);
    }
}

// Events run first because one of them may raise an interrupt, which is then taken at this same
// boundary. A handler's own charges can enter here again, and check_stop may throw RunStopped
// through it.
void Machine::boundary() {
    scheduler_.run_due();
    if (cpu_.interrupt && interrupt_requested_) {
        deliver_pending_interrupt();
    }
    check_stop();
}

// Time moves to the earliest of the next event, the run limit and the caller's limit.
void Machine::idle_until_next_event(MachineTime limit) {
    MachineTime next = scheduler_.next_deadline();
    if (run_limit_.has_value() && *run_limit_ < next) {
        next = *run_limit_;
    }
    if (limit < next) {
        next = limit;
    }
    if (next > now()) {
        charge(next - now());
    } else {
        // The target is not ahead of now, so time stays put, but the charge still gives due work
        // its boundary.
        charge(Duration{0});
    }
}

// The event is registered once and reused by later calls; an empty hook cancels it.
void Machine::set_host_hook(Duration interval, std::function<void()> hook) {
    host_hook_ = std::move(hook);
    host_hook_interval_ = interval;
    if (!host_hook_registered_) {
        host_hook_event_ = scheduler_.add_event<&Machine::run_host_hook>("host", this);
        host_hook_registered_ = true;
    }
    if (host_hook_) {
        scheduler_.schedule(host_hook_event_, now() + interval);
    } else {
        scheduler_.cancel(host_hook_event_);
    }
}

void Machine::run_host_hook(MachineTime deadline) {
    // Counts from the deadline and not from now, so a late run does not shift the rhythm: with an
    // interval of 10, a run due at 20 but served at 23 is next due at 30.
    scheduler_.schedule(host_hook_event_, deadline + host_hook_interval_);
    if (host_hook_) {
        host_hook_();
    }
}

// A host request takes precedence over the run limit, and reaching the limit exactly already stops
// the program.
void Machine::check_stop() const {
    if (stop_requested_) {
        throw RunStopped{RunStopped::Reason::host_request};
    }
    if (run_limit_.has_value() && now() >= *run_limit_) {
        throw RunStopped{RunStopped::Reason::run_limit};
    }
}

// Delivers nothing itself: setting the flag while a request waits lowers the scheduler's limit, so
// the next charge takes the interrupt.
void Machine::set_interrupt_flag(bool enabled) {
    set_cpu_interrupt_flag(enabled);
}

// The address encodes the position in handlers_: index 2 becomes 2000:0120. Entries are only
// appended, so an address handed out earlier keeps its meaning.
platform::FarPointer Machine::register_handler(platform::InterruptHandler handler) {
    std::size_t index = 0;
    for (; index < handlers_.size(); ++index) {
        if (handlers_[index] == handler) {
            break;
        }
    }
    if (index == handlers_.size()) {
        handlers_.push_back(handler);
    }
    return platform::FarPointer{static_cast<std::uint16_t>(0x0100 + index * 0x10),
                                kProgramCodeSegment};
}

bool Machine::call_program_handler(platform::FarPointer target) {
    // Accepts just the addresses register_handler can form: 2000:0120 gives index 2, while
    // 2000:0125 is refused.
    if (target.segment != kProgramCodeSegment || target.offset < 0x0100 ||
        (target.offset - 0x0100) % 0x10 != 0) {
        return false;
    }
    const std::size_t index = static_cast<std::size_t>((target.offset - 0x0100) / 0x10);
    if (index >= handlers_.size()) {
        return false;
    }
    const bool saved_flag = cpu_.interrupt;
    set_cpu_interrupt_flag(false);
    ++interrupt_depth_;
    // A destructor does the return, so depth and flag are restored even when ProcessExit or
    // RunStopped is thrown through the handler.
    struct Iret {
        Machine& machine;
        bool flag;
        ~Iret() {
            --machine.interrupt_depth_;
            machine.set_cpu_interrupt_flag(flag);
        }
    } iret{*this, saved_flag};
    // Uses pass and not charge, so the entry time is counted without a boundary before the handler
    // starts.
    scheduler_.pass(costs::kInterruptEntry);
    handlers_[index]();
    return true;
}

// Gives each number its own address, four bytes apart: 0x08 maps to F000:1020. Delivery compares
// against it to see whether a vector is still the BIOS's.
platform::FarPointer Machine::bios_vector(std::uint8_t number) const {
    return platform::FarPointer{static_cast<std::uint16_t>(kBiosVectorOffsetBase + number * 4),
                                kBiosSegment};
}

platform::FarPointer Machine::vector(std::uint8_t number) const {
    // Each entry is four bytes, offset before segment and low byte first: vector 0x08 lies at
    // 0x20, and F000:1020 is stored as 20 10 00 F0.
    const std::uint8_t* entry = memory_.raw(static_cast<std::uint32_t>(number) * 4);
    return platform::FarPointer{static_cast<std::uint16_t>(entry[0] | (entry[1] << 8)),
                                static_cast<std::uint16_t>(entry[2] | (entry[3] << 8))};
}

void Machine::set_vector(std::uint8_t number, platform::FarPointer pointer) {
    std::uint8_t* entry = memory_.raw(static_cast<std::uint32_t>(number) * 4);
    entry[0] = static_cast<std::uint8_t>(pointer.offset);
    entry[1] = static_cast<std::uint8_t>(pointer.offset >> 8);
    entry[2] = static_cast<std::uint8_t>(pointer.segment);
    entry[3] = static_cast<std::uint8_t>(pointer.segment >> 8);
}

void Machine::deliver_pending_interrupt() {
    const std::optional<int> line = pic_.pending();
    if (!line.has_value()) {
        return;
    }
    // Acknowledging before the handler runs withdraws this request and blocks the line and those
    // below it until an end of interrupt. A program handler has to send that itself.
    const std::uint8_t number = pic_.acknowledge(*line);
    ++delivered_[number];
    const platform::FarPointer target = vector(number);
    if (call_program_handler(target)) {
        return;
    }
    if (target == bios_vector(number)) {
        // The BIOS's own service of a hardware interrupt: acknowledge it and return.
        scheduler_.pass(costs::kInterruptEntry);
        // Clears the in-service bit that acknowledge set; without it this line and the lower ones
        // would stay blocked.
        io_.write(Pic8259::kCommandPort, 0x20);
    }
    // A vector that points nowhere known: the interrupt is swallowed (the real machine would run
    // whatever lies there).
}

nlohmann::json Machine::io_state() const {
    nlohmann::json unmapped = nlohmann::json::array();
    for (const PortAccess& access : io_.unmapped_accesses()) {
        const bool read = access.kind == PortAccess::Kind::read;
        unmapped.push_back({{"port", hex_text(access.port, 4)},
                            {"first", read ? "read" : "write"},
                            {"value", hex_text(access.value, 2)}});
    }
    nlohmann::json ignored = nlohmann::json::array();
    // Lists the fixed table, whether or not the program touched those ports.
    for (const IgnoredPort& port : kIgnoredPorts) {
        ignored.push_back({{"port", hex_text(port.port, 4)}, {"why", port.why}});
    }
    return {{"unmapped", unmapped}, {"ignored", ignored}};
}

nlohmann::json Machine::state() const {
    nlohmann::json vectors = nlohmann::json::object();
    for (int n : {0x08, 0x09, 0x23, 0x24}) {
        const platform::FarPointer v = vector(static_cast<std::uint8_t>(n));
        char key[8];
        std::snprintf(key, sizeof key, "0x%02X", n);
        vectors[key] = far_pointer_text(v);
    }
    // Deliveries are counted by interrupt number, not by line, so irq0_delivered reads the count
    // at the controller's present vector base.
    nlohmann::json result = {
        {"time_ps", picoseconds_since_power_on(now())},
        {"interrupt_flag", cpu_.interrupt},
        {"vectors", vectors},
        {"vector_0x08_is_bios", vector(0x08) == bios_vector(0x08)},
        {"pic", pic_.state()},
        {"timer", timer_.state()},
        {"text", text_.state()},
        {"graphics", graphics_.state()},
        {"printer", printer_.state()},
        {"dos", dos_.state()},
        {"board", board_ ? board_->state() : nlohmann::json(nullptr)},
        {"irq0_delivered", delivered_[pic_.vector_base()]},
        {"io", io_state()},
    };
    return result;
}

void detail::make_current(Machine* machine) {
    // The old scheduler must let go first, because both use the one shared current_time_left.
    if (current != nullptr) {
        current->scheduler().unbind_time_left();
    }
    current = machine;
    if (machine != nullptr) {
        machine->scheduler().bind_time_left(&current_time_left);
    }
    current_memory = machine != nullptr ? &machine->memory() : nullptr;
    set_current_planes(machine != nullptr ? machine->memory().direct_planes() : nullptr);
}

// Remembers the machine it displaces, so nested instances must end in reverse order; the outermost
// restores whatever was current before, possibly nullptr.
CurrentMachine::CurrentMachine(Machine& machine) : previous_(detail::current) {
    detail::make_current(&machine);
}

CurrentMachine::~CurrentMachine() {
    detail::make_current(previous_);
}

}  // namespace machine
