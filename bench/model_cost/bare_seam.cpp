// A bare stand-in for the seam: it stores what is written and hands it back, with no time, no
// devices and no interrupts. Against it the programs' own work costs what it costs the host; the
// model's share is what a run on the full machine costs on top.
//
// Built only into bench_model_cost, where the program code compiled against it has its
// namespaces renamed so that it can sit in the same binary as the same code over the model.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/platform.h"
#include "recorder_work.h"

namespace platform {

namespace {

std::array<std::uint8_t, 0x10000> g_ports{};
std::array<std::uint8_t, 0x100000> g_memory{};
// The machine's reads of each port, and how many of them have been given back.
std::array<std::vector<std::uint8_t>, 0x10000> g_reads;
std::array<std::uint32_t, 0x10000> g_reads_given{};

std::uint32_t physical(std::uint16_t segment, std::uint16_t offset) {
    return ((std::uint32_t{segment} << 4) + offset) & 0xFFFFF;
}

}  // namespace

std::uint8_t port_in(std::uint16_t port) {
    const std::vector<std::uint8_t>& reads = g_reads[port];
    std::uint32_t& given = g_reads_given[port];
    return given < reads.size() ? reads[given++] : g_ports[port];
}
void port_out(std::uint16_t port, std::uint8_t value) {
    g_ports[port] = value;
}
void io_delay() {}
void disable_interrupts() {}
void enable_interrupts() {}
void cpu_pause() {}

std::uint8_t peek_byte(std::uint16_t segment, std::uint16_t offset) {
    return g_memory[physical(segment, offset)];
}
std::uint16_t peek_word(std::uint16_t segment, std::uint16_t offset) {
    const std::uint32_t at = physical(segment, offset);
    return static_cast<std::uint16_t>(g_memory[at] | (g_memory[(at + 1) & 0xFFFFF] << 8));
}
void poke_byte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
    g_memory[physical(segment, offset)] = value;
}
void poke_word(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
    const std::uint32_t at = physical(segment, offset);
    g_memory[at] = static_cast<std::uint8_t>(value);
    g_memory[(at + 1) & 0xFFFFF] = static_cast<std::uint8_t>(value >> 8);
}

FarPointer interrupt_entry(InterruptHandler /*handler*/) {
    return FarPointer{0x0100, 0x2000};
}

void crt_bios(std::uint8_t /*function*/, std::uint8_t /*ch*/) {}
std::uint8_t printer_bios_send(std::uint8_t /*byte*/) {
    return 0x01;
}
void function_key_service(std::uint8_t /*cl*/, std::uint8_t* /*block*/) {}

DirectConsoleResult dos_direct_console_io(std::uint8_t /*dl*/) {
    return DirectConsoleResult{};
}
void dos_flush_keyboard(std::uint8_t /*al*/) {}
void dos_set_vector(std::uint8_t /*number*/, FarPointer /*handler*/) {}
DosTime dos_get_time() {
    return DosTime{};
}

namespace {
DosResult no_file() {
    DosResult result{};
    result.carry = true;
    result.value = 2;  // file not found
    return result;
}
}  // namespace

DosResult dos_create(const char* /*path*/, std::uint16_t /*attributes*/) {
    return no_file();
}
DosResult dos_open(const char* /*path*/, std::uint8_t /*access_mode*/) {
    return no_file();
}
DosResult dos_close(std::uint16_t /*handle*/) {
    return no_file();
}
DosResult dos_read(std::uint16_t /*handle*/, void* /*buffer*/, std::uint16_t /*count*/) {
    return no_file();
}
DosResult dos_write(std::uint16_t /*handle*/, const void* /*buffer*/, std::uint16_t /*count*/) {
    return no_file();
}
DosResult dos_delete(const char* /*path*/) {
    return no_file();
}
DosResult dos_rename(const char* /*from*/, const char* /*to*/) {
    return no_file();
}

void critical_error_answer(CriticalErrorAction /*action*/) {}
CriticalErrorInfo critical_error_info() {
    return CriticalErrorInfo{};
}
void dos_exit(std::uint8_t /*code*/) {
    std::abort();
}
void dos_fast_console_out(std::uint8_t /*byte*/) {}
std::uint16_t psp_segment() {
    return 0x1000;
}
int format_text(char* buffer, std::size_t size, const char* format, std::va_list args) {
    return std::vsnprintf(buffer, size, format, args);
}
void register_exit_hook(ExitHook /*hook*/) {}
void exit_program(std::uint8_t /*code*/) {
    std::abort();
}

}  // namespace platform

namespace bare_run {

void reset_seam(const std::vector<PortRead>& reads) {
    platform::g_ports.fill(0);
    platform::g_memory.fill(0);
    for (std::vector<std::uint8_t>& values : platform::g_reads) {
        values.clear();
    }
    platform::g_reads_given.fill(0);
    for (const PortRead& read : reads) {
        platform::g_reads[read.port].push_back(read.value);
    }
    // The BIOS work area as the machine's boot leaves it: a GRCG fitted (0000:054C bit 1), so
    // that the program takes the same drawing path as over the model.
    platform::g_memory[0x054C] = 0x02;
}

}  // namespace bare_run
