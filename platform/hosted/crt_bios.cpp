// Hosted INT 18h (CRT BIOS): the graphic display functions.
#include "machine/costs.h"
#include "machine/machine.h"
#include "platform/platform.h"

namespace platform {

namespace {

constexpr std::uint8_t kGraphicsOn = 0x40;
constexpr std::uint8_t kGraphicsOff = 0x41;
constexpr std::uint8_t kSetDisplayMode = 0x42;

}  // namespace

void crt_bios(std::uint8_t function, std::uint8_t ch) {
    machine::Machine& m = machine::current_machine();
    machine::Graphics& graphics = m.graphics();
    switch (function) {
        case kGraphicsOn:
            graphics.bios_set_graphics_display(true);
            break;
        case kGraphicsOff:
            graphics.bios_set_graphics_display(false);
            break;
        case kSetDisplayMode:
            graphics.bios_set_display_mode(ch);
            break;
        default:
            break;  // other functions are not used by the programs
    }
    m.charge(machine::costs::kBiosCall);
}

}  // namespace platform
