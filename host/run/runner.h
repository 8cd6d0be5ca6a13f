// One run of a program on the machine: the machine built from the options, the script's actions
// as timed events, the window or the headless clock, and the dumps when the run ends.
#pragma once

#include <string>

#include "host/cli/options.h"
#include "host/cli/script.h"
#include "host/common/exit_codes.h"
#include "host/run/program.h"

namespace host {

// Readies the script's board lines for the run: a board must be fitted, and a recording an input
// replays is read now (a live source starts only when its line runs). "script:LINE: ..." in
// `error` for the first line refused.
bool prepare_script_board_actions(const HostOptions& options, Script& script, std::string* error);

// Runs `image` to its end (it exits, --run-for runs out, a script quits or the window closes) and
// writes the outputs. Returns the host's exit code.
int run_program(const HostOptions& options, const Script& script, const ProgramImage& image,
                const std::string& program_name);

}  // namespace host
