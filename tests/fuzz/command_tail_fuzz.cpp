// Both programs' command-tail readers over any tail MS-DOS could hand over (up to 126 bytes and
// the CR): TOVA takes only a base address whose low byte is D0; boardtest's "%X" reads the same
// number from the PSP as from the bytes themselves.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "boardtest/command_line.h"
#include "fuzz/fuzz_machine.h"
#include "recorder/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzMachine& fm = fuzz::fuzz_machine();
    const std::size_t length = size < 126 ? size : 126;
    std::uint8_t* psp =
        fm.machine->memory().raw(machine::Memory::physical(machine::Dos::kPspSegment, 0));
    psp[0x80] = static_cast<std::uint8_t>(length);
    for (std::size_t i = 0; i < length; ++i) {
        psp[0x81 + i] = data[i];
    }
    psp[0x81 + length] = '\r';

    tova::reset_settings();
    tova::parse_command_line();
    if ((tova::settings.base_address.load() & 0xFF) != 0xD0) {
        std::abort();
    }
    const boardtest::HexReading from_psp = boardtest::scan_hex_command_tail();
    const boardtest::HexReading from_bytes = boardtest::scan_hex(psp + 0x81, length + 1);
    if (from_psp.found != from_bytes.found || from_psp.value != from_bytes.value) {
        std::abort();
    }
    return 0;
}
