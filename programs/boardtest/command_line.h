// The base address from boardtest's command tail, read the way "%X" of the C library reads it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace boardtest {

struct HexReading {
    bool found = false;  // false: "%X" matched no number and the caller keeps its default
    std::uint16_t value = 0;
};

// Reads "%X" from `length` bytes of text (the text also ends at a CR or NUL): white space skipped,
// an optional sign, an optional 0x or 0X before a hex digit, then hex digits of either case. The
// value is kept modulo 0x10000, as a 16-bit unsigned int of the original runtime holds it; a minus
// sign negates it in that width, as "%X" does.
HexReading scan_hex(const std::uint8_t* text, std::size_t length);

// The same over the command tail of the running program (PSP:0x80 length, PSP:0x81 text).
HexReading scan_hex_command_tail();

}  // namespace boardtest
