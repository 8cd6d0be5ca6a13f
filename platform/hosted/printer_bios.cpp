// Hosted INT 1Ah function 11h. Placeholder until the printer model lands.
#include "machine/costs.h"
#include "machine/machine.h"
#include "platform/platform.h"

namespace platform {

std::uint8_t printer_bios_send(std::uint8_t /*byte*/) {
    machine::current_machine().charge(machine::costs::kBiosCall);
    return 0x01;
}

}  // namespace platform
