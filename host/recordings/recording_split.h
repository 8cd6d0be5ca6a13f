// Recordings in numbered segments (--record-split DURATION|SIZE): run.csv is written as
// run-0001.csv, run-0002.csv, ..., each a whole file of its format with its own facts. A segment
// by duration ends at exactly its length of machine time after the one before began; one by size
// ends at the millisecond in which its file reached the size. Every conversion reported before
// that moment is in the segment, every later one in the next.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "machine/machine_time.h"

namespace host {

struct SplitRule {
    std::optional<machine::Duration> length;  // a whole number of milliseconds
    std::uint64_t bytes = 0;                  // when no length
};

// "1h", "30min", "90s" or "100MB", "1.5GB", "512KiB", "2GiB" (kB, MB, GB in 1000s; KiB, MiB,
// GiB in 1024s); nullopt with a one-line reason.
std::optional<SplitRule> parse_split_rule(std::string_view text, std::string* error);

// The name of segment `number` (1, 2, ...) of a recording named `path`: run.csv -> run-0001.csv.
std::string segment_path(const std::string& path, int number);

}  // namespace host
