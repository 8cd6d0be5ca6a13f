// Where the host meets the device models: the keyboard, the text dump and the captured standard
// output.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "machine/machine.h"
#include "machine/text/keyboard.h"

namespace host {

// --- keyboard -------------------------------------------------------------------------------
// One key as a script names it (host/cli/key_names.h): a byte, or a function or editing key.
using KeyStroke = machine::text::KeyPress;
void press(machine::Machine& machine, const KeyStroke& key);
void press_byte(machine::Machine& machine, std::uint8_t byte);

// --- screens and output ---------------------------------------------------------------------
// The text screen as UTF-8, one line per row.
std::string text_dump(const machine::Machine& machine);
// Bytes the program wrote to standard output (handle 1) from `offset` on.
std::string_view stdout_bytes(machine::Machine& machine, std::size_t offset);

}  // namespace host
