// The run's state in words, for the window's title and its panel.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/common/exit_codes.h"
#include "machine/machine.h"

namespace host {

// "running" (no outcome yet), "stopped by the run limit", "stopped", "exited with code N".
std::string run_state_text(const std::optional<RunOutcome>& outcome);

// The program, the board and the state: "TOVA - simulated board at 00D0 - running".
std::string window_title(std::string_view program_name, machine::Machine& machine,
                         const std::optional<RunOutcome>& outcome);

}  // namespace host
