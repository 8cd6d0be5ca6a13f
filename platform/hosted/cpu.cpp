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

// atexit() table of the C runtime: a fixed area, as in the program image.
constexpr std::size_t kMaxExitHooks = 32;
std::array<ExitHook, kMaxExitHooks> g_exit_hooks{};
std::size_t g_exit_hook_count = 0;

}  // namespace

std::uint8_t port_in(std::uint16_t port) {
    const std::uint8_t value = m().io().read(port);
    m().charge(machine::costs::kPortAccess);
    return value;
}

void port_out(std::uint16_t port, std::uint8_t value) {
    m().io().write(port, value);
    m().charge(machine::costs::kPortAccess);
}

void io_delay() {
    m().charge(machine::costs::kIoDelay);
}

void disable_interrupts() {
    m().set_interrupt_flag(false);
    m().charge(machine::costs::kInterruptFlag);
}

void enable_interrupts() {
    m().set_interrupt_flag(true);
    m().charge(machine::costs::kInterruptFlag);
}

void cpu_pause() {
    m().charge(machine::costs::kCpuPause);
}

namespace {
bool is_vram(std::uint32_t address) {
    return (address >= 0xA8000 && address < 0xC0000) || (address >= 0xE0000 && address < 0xE8000);
}
machine::Duration memory_cost(std::uint32_t address) {
    return is_vram(address) ? machine::costs::kVramAccess : machine::costs::kMemoryAccess;
}
}  // namespace

std::uint8_t peek_byte(std::uint16_t segment, std::uint16_t offset) {
    const std::uint32_t address = machine::Memory::physical(segment, offset);
    const std::uint8_t value = m().memory().read_byte(address);
    m().charge(memory_cost(address));
    return value;
}

std::uint16_t peek_word(std::uint16_t segment, std::uint16_t offset) {
    const std::uint32_t address = machine::Memory::physical(segment, offset);
    const std::uint16_t value = m().memory().read_word(address);
    m().charge(memory_cost(address));
    return value;
}

void poke_byte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
    const std::uint32_t address = machine::Memory::physical(segment, offset);
    m().memory().write_byte(address, value);
    m().charge(memory_cost(address));
}

void poke_word(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
    const std::uint32_t address = machine::Memory::physical(segment, offset);
    m().memory().write_word(address, value);
    m().charge(memory_cost(address));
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
    m().charge(machine::costs::kDosCall);
    throw machine::ProcessExit{code};
}

}  // namespace platform

namespace platform::hosted {

void reset_runtime() {
    g_exit_hooks.fill(nullptr);
    g_exit_hook_count = 0;
}

}  // namespace platform::hosted
