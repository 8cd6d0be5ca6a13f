// The files a run writes of the machine: the screen as a PNG, the text screen, the state.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "host/common/exit_codes.h"
#include "machine/machine.h"

namespace host {

bool write_screenshot(const machine::Machine& machine, const std::string& path, std::string* error);
// The screen as shown into "NAME-12.345s.png" (the machine time to the millisecond) in the host's
// current directory, made new; the name, or why it could not be written, is told on stderr.
void write_timed_screenshot(const machine::Machine& machine, const std::string& program_name);
bool write_text_dump(const machine::Machine& machine, const std::string& path, std::string* error);
// The machine's state with an "exit" member: {"status": "running"} during the run, then
// {"status": "exited", "code": N} or {"status": "stopped", "reason": "run_limit"|"host_request",
// "code": 124}.
nlohmann::json state_with_exit(const machine::Machine& machine,
                               const std::optional<RunOutcome>& outcome);
bool write_state_dump(const machine::Machine& machine, const std::optional<RunOutcome>& outcome,
                      const std::string& path, std::string* error);

}  // namespace host
