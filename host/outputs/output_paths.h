// Whether a file named for output can be written, looked at before anything runs (a run of a
// minute should not end with its outputs lost to a typing error), and the one rule of what an
// output may replace (host/outputs/output_file.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/outputs/output_file.h"

namespace host {

// False, with the reason, when `path` is a directory or its directory is missing or not writable.
bool check_output_path(const std::string& path, std::string* error);

// What is at an output's name.
enum class OutputKind : std::uint8_t {
    absent,    // a new name
    existing,  // a file or a link, to be replaced
    device,    // a character device, written as it is
    fifo,      // written as it is while something reads it
};
// The kind of `path`, or nullopt with the reason when the rule refuses it: an existing name (a
// link included) without `may_replace` unless this run wrote it, any existing name for a
// derived one, a directory, or a file of another kind (a socket, a block device).
std::optional<OutputKind> output_kind(const std::string& path, OutputName name, bool may_replace,
                                      std::string* error);
// check_output_path and output_kind together, for a name the user gave.
bool check_output_name(const std::string& path, bool may_replace, std::string* error);
// Whether two output names are one file: the same name, or two names of one existing file.
bool same_output_file(const std::string& a, const std::string& b);
// A name this run has written: replacing it again is not replacing something of the user's.
void note_written_by_this_run(const std::string& path);

// False, with the reason, when a picture's name does not end in ".png" (any case): the bytes are
// PNG whatever the name says, so "out.jpg" would be a PNG under a wrong name.
bool check_png_name(const std::string& path, std::string* error);

}  // namespace host
