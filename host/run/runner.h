// One run of a program on the machine: the machine built from the options, the script's actions
// as timed events, the window or the headless clock, and the dumps when the run ends.
#pragma once

#include <string>

#include "host/cli/options.h"
#include "host/cli/script.h"
#include "host/common/exit_codes.h"
#include "host/run/program.h"

namespace host {

// Checks the script's board commands against a board built like the run's. "script:LINE: ..."
// in `error` for the first one the board refuses.
bool check_script_board_commands(const HostOptions& options, const Script& script,
                                 const std::string& program_file, std::string* error);

// Runs `image` to its end (it exits, --run-for runs out, a script quits or the window closes) and
// writes the outputs. Returns the host's exit code.
int run_program(const HostOptions& options, const Script& script, const ProgramImage& image,
                const std::string& program_name);

}  // namespace host
