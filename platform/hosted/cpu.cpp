// Hosted implementation of the CPU, port, memory and C-runtime calls of the seam.
#include <array>

#include "machine/costs.h"
#include "machine/machine.h"
#include "platform/hosted/runtime.h"
#include "platform/platform.h"

namespace platform {

namespace {

machine::Machine& m() {
    return machine::current_machine();
}

// Every call here runs on the current machine.
void charge(machine::Duration cost) {
    machine::Machine::charge_current(cost);
}

// atexit() table of the C runtime: a fixed area, as in the program image.
constexpr std::size_t kMaxExitHooks = 32;
std::array<ExitHook, kMaxExitHooks> g_exit_hooks{};
std::size_t g_exit_hook_count = 0;

}  // namespace

namespace {

// Out of line, so that the GRCG's path stays short enough to inline.
[[gnu::noinline]] void write_port(std::uint16_t port, std::uint8_t value) {
    machine::Machine& pc98 = m();
    pc98.io().write(port, value);
    charge(machine::costs::kPortAccess);
}

}  // namespace

std::uint8_t port_in(std::uint16_t port) {
    machine::Machine& pc98 = m();
    const std::uint8_t value = pc98.io().read(port);
    charge(machine::costs::kPortAccess);
    return value;
}

void port_out(std::uint16_t port, std::uint8_t value) {
    // The GRCG's ports take five writes for every line drawn.
    if (port != machine::GraphicPlanes::kModePort && port != machine::GraphicPlanes::kTilePort) {
        write_port(port, value);
        return;
    }
    machine::Machine& pc98 = m();
    pc98.io().write_direct(pc98.graphics().planes(), port, value);
    charge(machine::costs::kPortAccess);
}

void io_delay() {
    charge(machine::costs::kIoDelay);
}

void disable_interrupts() {
    m().set_interrupt_flag(false);
    charge(machine::costs::kInterruptFlag);
}

void enable_interrupts() {
    m().set_interrupt_flag(true);
    charge(machine::costs::kInterruptFlag);
}

void cpu_pause() {
    charge(machine::costs::kCpuPause);
}

namespace {

machine::Duration memory_cost(std::uint32_t address) {
    return machine::Memory::is_graphics_window(address) ? machine::costs::kVramAccess
                                                        : machine::costs::kMemoryAccess;
}

// Memory outside the graphic windows, or the windows through a device in front of the planes:
// out of line, so that the planes' path stays short enough to inline.
// They take the segment and offset, so that the inline path computes nothing for them.
[[gnu::noinline]] std::uint8_t peek_elsewhere(std::uint16_t segment, std::uint16_t offset) {
    const std::uint32_t address = machine::Memory::physical(segment, offset);
    machine::Machine& pc98 = m();
    const std::uint8_t value = pc98.memory().read_byte(address);
    charge(memory_cost(address));
    return value;
}

[[gnu::noinline]] void poke_elsewhere(std::uint16_t segment, std::uint16_t offset,
                                      std::uint8_t value) {
    const std::uint32_t address = machine::Memory::physical(segment, offset);
    machine::Machine& pc98 = m();
    pc98.memory().write_byte(address, value);
    charge(memory_cost(address));
}

[[gnu::noinline]] void poke_word_elsewhere(std::uint16_t segment, std::uint16_t offset,
                                           std::uint16_t value) {
    const std::uint32_t address = machine::Memory::physical(segment, offset);
    machine::Machine& pc98 = m();
    pc98.memory().write_word(address, value);
    charge(memory_cost(address));
}

}  // namespace

// The graphic windows go straight to the current machine's planes the way decoded there
// (no bus decoding, no virtual call) unless something sits in front of them or stores are noted.
std::uint8_t peek_byte(std::uint16_t segment, std::uint16_t offset) {
    const std::uint32_t linear = (std::uint32_t{segment} << 4) + offset;
    std::uint8_t value;
    if (machine::detail::current_plane_store->load_direct(linear, value)) [[likely]] {
        charge(machine::costs::kVramAccess);
        return value;
    }
    return peek_elsewhere(segment, offset);
}

std::uint16_t peek_word(std::uint16_t segment, std::uint16_t offset) {
    machine::Machine& pc98 = m();
    const std::uint32_t address = machine::Memory::physical(segment, offset);
    const std::uint16_t value = pc98.memory().read_word(address);
    charge(memory_cost(address));
    return value;
}

void poke_byte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
    const std::uint32_t linear = (std::uint32_t{segment} << 4) + offset;
    if (machine::detail::current_plane_store->store_direct(linear, value)) [[likely]] {
        charge(machine::costs::kVramAccess);
        return;
    }
    poke_elsewhere(segment, offset, value);
}

// Both bytes in the windows (a word at a window's end may go on in the next) take the direct
// way; anything else goes through the machine's memory, which drops a high byte past the
// windows' end.
void poke_word(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
    const std::uint32_t linear = (std::uint32_t{segment} << 4) + offset;
    machine::PlaneStore& planes = *machine::detail::current_plane_store;
    if (planes.stores_direct(linear) && planes.stores_direct(linear + 1)) [[likely]] {
        planes.store_direct(linear, static_cast<std::uint8_t>(value));
        planes.store_direct(linear + 1, static_cast<std::uint8_t>(value >> 8));
        charge(machine::costs::kVramAccess);
        return;
    }
    poke_word_elsewhere(segment, offset, value);
}

FarPointer interrupt_entry(InterruptHandler handler) {
    return m().register_handler(handler);
}

void register_exit_hook(ExitHook hook) {
    if (g_exit_hook_count < kMaxExitHooks) {
        g_exit_hooks[g_exit_hook_count++] = hook;
    }
}

void exit_program(std::uint8_t code) {
    while (g_exit_hook_count > 0) {
        const ExitHook hook = g_exit_hooks[--g_exit_hook_count];
        hook();
    }
    dos_exit(code);
}

void dos_exit(std::uint8_t code) {
    charge(machine::costs::kDosCall);
    throw machine::ProcessExit{code};
}

}  // namespace platform

namespace platform::hosted {

void reset_runtime() {
    g_exit_hooks.fill(nullptr);
    g_exit_hook_count = 0;
}

}  // namespace platform::hosted
