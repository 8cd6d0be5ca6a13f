// The machine the options describe.
#pragma once

#include <string>

#include "host/cli/options.h"
#include "machine/machine.h"

namespace host {

// The machine the options describe, with `program_file` as the program's DOS file name. The
// program's directory defaults to host/run/program_directory.h's, the current directory to the
// host's.
machine::MachineConfig make_machine_config(const HostOptions& options,
                                           const std::string& program_file);

}  // namespace host
