// The script's `dos` lines: faults of the DOS model switched on while a program runs.
//
//   dos disk-full BYTES        writes beyond BYTES more bytes come back short ("off": no limit)
//   dos write-failure on|off   writes to files fail (error 29, write fault)
//   dos critical-error CALL [not-ready|write-protect]
//                              the next CALL (create, open, read, write, close, delete, rename,
//                              or any) meets a critical error: INT 24h runs (default not-ready)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "machine/dos/dos.h"

namespace host {

struct DosFault {
    enum class Kind : std::uint8_t { disk_full, write_failure, critical_error };
    Kind kind = Kind::disk_full;
    std::optional<std::uint64_t> free_bytes;  // disk_full; nullopt: no limit
    bool on = false;                          // write_failure
    machine::Dos::CriticalError error = machine::Dos::CriticalError::not_ready;
    std::optional<machine::Dos::FileCall> at;  // critical_error; nullopt: the next call of any kind
};

// The fault `args` (the words after `dos`) names; nullopt with the reason when it names none.
std::optional<DosFault> parse_dos_fault(std::string_view args, std::string* error);
void apply_dos_fault(machine::Dos& dos, const DosFault& fault);

}  // namespace host
