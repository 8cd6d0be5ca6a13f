// Hosted INT 18h (CRT BIOS). Placeholder until the graphics model lands.
#include "machine/costs.h"
#include "machine/machine.h"
#include "platform/platform.h"

namespace platform {

void crt_bios(std::uint8_t /*function*/, std::uint8_t /*ch*/) {
    machine::current_machine().charge(machine::costs::kBiosCall);
}

}  // namespace platform
