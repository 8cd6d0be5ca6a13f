/*
 * Passes the host's key presses, screen dumps and reads of standard output on to the machine's
 * text and DOS parts, keeping no state of its own.
 */
#include "host/common/machine_adapter.h"

namespace host {

void press(machine::Machine& machine, const KeyStroke& key) {
    machine.text().press(key);
}

void press_byte(machine::Machine& machine, std::uint8_t byte) {
    machine.text().press_byte(byte);
}

std::string text_dump(const machine::Machine& machine) {
    return machine.text().text_dump();
}

std::string_view stdout_bytes(machine::Machine& machine, std::size_t offset) {
    const std::string& bytes = machine.dos().stdout_bytes();
    // Without this test, substr would throw for an offset past the end.
    if (offset >= bytes.size()) {
        return {};
    }
    return std::string_view(bytes).substr(offset);
}

}  // namespace host
