// Where the host meets the device models: the board's signal sources and script commands, the
// keyboard, the text dump, the DOS configuration and the captured standard output. Everything the
// host needs from a device goes through these few functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/options.h"
#include "machine/machine.h"

namespace host {

// --- board ----------------------------------------------------------------------------------
// Whether `source` is a signal source the board understands ("sine:50", "const:128", ...).
bool check_signal_source(std::string_view source, std::string* error);
// A script's `board ARGS` line; an empty string on success, else a one-line error.
std::string board_command(machine::Machine& machine, std::string_view args);

// --- machine configuration ------------------------------------------------------------------
// The machine the options describe, with `program_file` as the program's DOS file name.
machine::MachineConfig make_machine_config(const HostOptions& options,
                                           const std::string& program_file);

// --- keyboard -------------------------------------------------------------------------------
// One key as a script names it: a byte for the type-ahead or a key with a string of its own.
struct KeyStroke {
    bool special = false;  // true: `special_key` is one of the keyboard model's named keys
    std::uint8_t byte = 0;
    int special_key = 0;
};
std::optional<KeyStroke> parse_key(std::string_view name, std::string* error);
void press(machine::Machine& machine, const KeyStroke& key);
void press_byte(machine::Machine& machine, std::uint8_t byte);

// Keys of the window that send the string the function-key block holds for them.
enum class EditingKey : std::uint8_t {
    f1,
    f2,
    f3,
    f4,
    f5,
    f6,
    f7,
    f8,
    f9,
    f10,
    shift_f1,
    shift_f2,
    shift_f3,
    shift_f4,
    shift_f5,
    shift_f6,
    shift_f7,
    shift_f8,
    shift_f9,
    shift_f10,
    roll_up,
    roll_down,
    insert,
    del,
    up,
    left,
    right,
    down,
    home_clr,
    help,
    shift_home_clr,
};
void press_editing_key(machine::Machine& machine, EditingKey key);

// --- screens and output ---------------------------------------------------------------------
// The text screen as UTF-8, one line per row.
std::string text_dump(const machine::Machine& machine);
// Bytes the program wrote to standard output (handle 1) from `offset` on.
std::string_view stdout_bytes(machine::Machine& machine, std::size_t offset);

}  // namespace host
