// Durations on the command line and in scripts: a decimal number and a unit, "2s", "500ms",
// "10us", "1.5s", "250ns". Converted exactly to machine time (integer picoseconds).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "machine/machine_time.h"

namespace host {

// nullopt with a one-line reason in `error` when the text is no duration, is negative, is finer
// than a picosecond or does not fit.
std::optional<machine::Duration> parse_duration(std::string_view text, std::string* error);

// A duration longer than 0, as --run-for takes it.
std::optional<machine::Duration> parse_positive_duration(std::string_view text, std::string* error);

// The A/D conversion time: longer than 0 (a converter always takes some time), at most 1000 s.
std::optional<machine::Duration> parse_conversion_time(std::string_view text, std::string* error);

// "1.5s", "500ms", "20us": the shortest exact form, for messages and dumps.
std::string format_duration(machine::Duration duration);

}  // namespace host
