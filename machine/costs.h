// The nominal cost of each kind of platform call, in machine time: what the call would take on a
// PC-9801 of the 80386 era. Kept in one table so that pacing can be reasoned about in one place.
#pragma once

#include "machine/machine_time.h"

namespace machine::costs {

inline constexpr Duration kPortAccess = nanoseconds(1'000);      // ISA-speed IN/OUT
inline constexpr Duration kIoDelay = nanoseconds(600);           // OUT 5Fh
inline constexpr Duration kCpuPause = nanoseconds(200);          // one turn of a wait loop
inline constexpr Duration kInterruptFlag = nanoseconds(50);      // CLI / STI
inline constexpr Duration kMemoryAccess = nanoseconds(100);      // conventional memory
inline constexpr Duration kVramAccess = nanoseconds(250);        // graphic VRAM byte or word
inline constexpr Duration kInterruptEntry = nanoseconds(3'000);  // INT/IRET and register saving
inline constexpr Duration kBiosCall = microseconds(10);
inline constexpr Duration kDosCall = microseconds(15);
inline constexpr Duration kDosConsoleOut = microseconds(40);  // one byte onto the text screen
inline constexpr Duration kDosFileCall = microseconds(200);

}  // namespace machine::costs
