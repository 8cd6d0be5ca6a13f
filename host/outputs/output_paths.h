// Whether a file named for output can be written, looked at before anything runs: a run of a
// minute should not end with its outputs lost to a typing error.
#pragma once

#include <string>
#include <string_view>

namespace host {

// False, with the reason, when `path` is a directory or its directory is missing or not writable.
bool check_output_path(const std::string& path, std::string* error);

// False, with the reason, when a picture's name does not end in ".png" (any case): the bytes are
// PNG whatever the name says, so "out.jpg" would be a PNG under a wrong name.
bool check_png_name(const std::string& path, std::string* error);

}  // namespace host
