// Hosted console services: INT 21h functions 06h and 0Ch, INT 29h and INT DCh, on the machine's
// text console.
#include "machine/costs.h"
#include "machine/machine.h"
#include "platform/platform.h"

namespace platform {

namespace {
constexpr std::uint8_t kInputRequest = 0xFF;
constexpr std::uint8_t kReadAllKeys = 0x0C;
constexpr std::uint8_t kWriteAllKeys = 0x0D;
}  // namespace

// DL = 0xFF reads a key without waiting, without echo and without a ctrl-C check; any other DL is
// written to the console.
DirectConsoleResult dos_direct_console_io(std::uint8_t dl) {
    machine::Machine& m = machine::current_machine();
    if (dl != kInputRequest) {
        m.text().output(dl);
        m.charge(machine::costs::kDosConsoleOut);
        return {};
    }
    m.charge(machine::costs::kDosCall);
    if (const std::optional<std::uint8_t> key = m.text().take_key()) {
        return {true, *key};
    }
    m.text().idle_after_empty_poll();
    return {};
}

// Drops the type-ahead. The follow-up input functions that AL may name are not provided: the
// programs of this machine use AL = 0 only.
void dos_flush_keyboard(std::uint8_t /*al*/) {
    machine::Machine& m = machine::current_machine();
    m.text().flush_type_ahead();
    m.charge(machine::costs::kDosCall);
}

void dos_fast_console_out(std::uint8_t byte) {
    machine::Machine& m = machine::current_machine();
    m.text().output(byte);
    m.charge(machine::costs::kDosConsoleOut);
}

// AX = 0; CL = 0Ch copies all keys' settings into the block, CL = 0Dh loads them from it. Other
// functions of the service are not provided and do nothing.
void function_key_service(std::uint8_t cl, std::uint8_t* block) {
    machine::Machine& m = machine::current_machine();
    if (block != nullptr) {
        if (cl == kReadAllKeys) {
            m.text().function_keys().read_block(block);
        } else if (cl == kWriteAllKeys) {
            m.text().function_keys().write_block(block);
        }
    }
    m.charge(machine::costs::kBiosCall);
}

}  // namespace platform
