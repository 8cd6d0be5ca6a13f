// Whether a file named for output can be written, looked at before anything runs: a run of a
// minute should not end with its outputs lost to a typing error.
#pragma once

#include <string>

namespace host {

// False, with the reason, when `path` is a directory or its directory is missing or not writable.
bool check_output_path(const std::string& path, std::string* error);

}  // namespace host
