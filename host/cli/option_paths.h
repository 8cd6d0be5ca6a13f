// The directories and files the options name, looked at before anything runs: directories that
// are there, outputs that the one rule of outputs (host/outputs/output_file.h) lets be written,
// no two outputs on one file, and recordings with a format.
#pragma once

#include <optional>
#include <string>

#include "host/cli/options.h"

namespace host {

// The first thing wrong, as the message after "tova: ", or nullopt.
std::optional<std::string> check_paths(const HostOptions& options);

}  // namespace host
