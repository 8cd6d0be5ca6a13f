// The seam between the programs (TOVA, boardtest) and the machine they run on.
//
// Everything a program does to the PC-98 goes through these calls: port I/O, the interrupt flag,
// memory (the vector table, the BIOS work area, the PSP and environment, the graphic VRAM windows),
// the BIOS services, MS-DOS and the C runtime's exit hooks. The programs contain nothing else that
// reaches the hardware. In the hosted build each call forwards to the machine model; every call is
// an instruction boundary at which machine time advances by the call's nominal cost and a pending
// interrupt may be delivered.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "platform/seam_types.h"

namespace platform {

// ---------------------------------------------------------------------------------------------
// CPU and I/O ports
// ---------------------------------------------------------------------------------------------

std::uint8_t port_in(std::uint16_t port);               // IN AL, DX
void port_out(std::uint16_t port, std::uint8_t value);  // OUT DX, AL

// The short I/O recovery delay between consecutive writes to the same chip (OUT 5Fh, about 0.6 us).
void io_delay();

void disable_interrupts();  // CLI
void enable_interrupts();   // STI

// One turn of a busy-wait loop (a PAUSE instruction). A program that waits on a variable written by
// an interrupt handler calls this in every turn, so that time passes and the interrupt can come.
void cpu_pause();

// ---------------------------------------------------------------------------------------------
// Memory, addressed as segment:offset (real mode: physical = segment * 16 + offset)
// ---------------------------------------------------------------------------------------------

std::uint8_t peek_byte(std::uint16_t segment, std::uint16_t offset);
std::uint16_t peek_word(std::uint16_t segment, std::uint16_t offset);
void poke_byte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value);
void poke_word(std::uint16_t segment, std::uint16_t offset, std::uint16_t value);

// An interrupt handler of the program. `interrupt_entry` gives the far address under which the
// handler lives in the program's code segment; the program writes that address into the vector
// table itself. The machine enters whatever the table holds, with interrupts disabled, and the
// handler's return is the IRET.
FarPointer interrupt_entry(InterruptHandler handler);

// ---------------------------------------------------------------------------------------------
// PC-98 BIOS
// ---------------------------------------------------------------------------------------------

// INT 18h (CRT BIOS) with AH = function and CH = the argument byte (function 0x42: display mode;
// function 0x40: graphic display on; function 0x41: off).
void crt_bios(std::uint8_t function, std::uint8_t ch);

// INT 1Ah, AH = 11h: send one byte to the printer. Returns AH (bit 0 set: sent; see the printer
// model).
std::uint8_t printer_bios_send(std::uint8_t byte);

// INT DCh, AX = 0, CL = 0x0C (read all function keys into block) or 0x0D (write all keys from
// block). The block is the 386-byte function-key block.
void function_key_service(std::uint8_t cl, std::uint8_t* block);

// ---------------------------------------------------------------------------------------------
// MS-DOS
// ---------------------------------------------------------------------------------------------

// INT 21h function 06h. DL = 0xFF: input without waiting; `available` false (ZF set) when no key
// is waiting, else `value` is the byte. Any other DL: DL is written to the console.
DirectConsoleResult dos_direct_console_io(std::uint8_t dl);

// INT 21h function 0Ch with AL = follow-up function; AL = 0: flush the type-ahead only.
void dos_flush_keyboard(std::uint8_t al);

// INT 21h function 25h: set interrupt vector.
void dos_set_vector(std::uint8_t number, FarPointer handler);

// INT 21h function 2Ch: time of day.
DosTime dos_get_time();

// File services. A call that fails returns carry set and the MS-DOS error code in `value`;
// otherwise `value` is the handle (create, open) or the byte count (read, write).
DosResult dos_create(const char* path, std::uint16_t attributes);                    // 3Ch
DosResult dos_open(const char* path, std::uint8_t access_mode);                      // 3Dh
DosResult dos_close(std::uint16_t handle);                                           // 3Eh
DosResult dos_read(std::uint16_t handle, void* buffer, std::uint16_t count);         // 3Fh
DosResult dos_write(std::uint16_t handle, const void* buffer, std::uint16_t count);  // 40h

DosResult dos_delete(const char* path);  // 41h
// 56h: rename or move within one drive; the new name must not exist yet.
DosResult dos_rename(const char* from, const char* to);

// INT 24h, the critical-error handler. MS-DOS calls whatever the vector holds when a disk call
// meets a hardware error (diskette not ready, write-protected). A program installs its own with
// dos_set_vector(0x24, interrupt_entry(handler)); inside it, `critical_error_info` gives AH, the
// drive and the error code in DI, and `critical_error_answer` sets AL, the action MS-DOS takes on
// return. MS-DOS puts the vector back from the PSP when the process ends.
void critical_error_answer(CriticalErrorAction action);
CriticalErrorInfo critical_error_info();

// INT 21h function 4Ch: end the process with an exit code. Does not return.
[[noreturn]] void dos_exit(std::uint8_t code);

// INT 29h: fast console output of one byte.
void dos_fast_console_out(std::uint8_t byte);

// The program segment prefix of the running program (its segment). The command tail lies at
// offset 0x80 (length) and 0x81 (text ended by CR); the environment segment is the word at 0x2C.
std::uint16_t psp_segment();

// ---------------------------------------------------------------------------------------------
// C runtime
// ---------------------------------------------------------------------------------------------

// vsnprintf(): the text made from `format` and `args`, cut to fit `size` bytes with its NUL, and
// the length of the whole text.
int format_text(char* buffer, std::size_t size, const char* format, std::va_list args);

// atexit(): hooks run in reverse order of registration by `exit_program`.
void register_exit_hook(ExitHook hook);

// exit(): runs the exit hooks, then ends the process with the code (MS-DOS function 4Ch).
[[noreturn]] void exit_program(std::uint8_t code);

}  // namespace platform
