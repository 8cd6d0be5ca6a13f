// Hosted console services: INT 21h functions 06h and 0Ch, INT 29h, INT DCh. Placeholder until the
// text console model lands.
#include "machine/costs.h"
#include "machine/machine.h"
#include "platform/platform.h"

namespace platform {

DirectConsoleResult dos_direct_console_io(std::uint8_t /*dl*/) {
    machine::current_machine().charge(machine::costs::kDosCall);
    return {};
}

void dos_flush_keyboard(std::uint8_t /*al*/) {
    machine::current_machine().charge(machine::costs::kDosCall);
}

void dos_fast_console_out(std::uint8_t /*byte*/) {
    machine::current_machine().charge(machine::costs::kDosConsoleOut);
}

void function_key_service(std::uint8_t /*cl*/, std::uint8_t* /*block*/) {
    machine::current_machine().charge(machine::costs::kBiosCall);
}

}  // namespace platform
