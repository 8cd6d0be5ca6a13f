// Hosted INT 1Ah function 11h: one byte to the printer.
#include "machine/costs.h"
#include "machine/machine.h"
#include "platform/platform.h"

namespace platform {

std::uint8_t printer_bios_send(std::uint8_t byte) {
    machine::Machine& m = machine::current_machine();
    m.charge(machine::costs::kBiosCall);
    return m.printer().bios_send(byte);
}

}  // namespace platform
