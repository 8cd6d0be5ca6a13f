/*
 * Reads the text of a split rule as either a size or a duration, and derives the numbered path of
 * each segment. A size is tried first, by its unit; whatever has no known size unit goes to the
 * duration parser. The resulting rule has just one of its two limits set here, and error is
 * written only on failure.
 */
#include "host/recordings/recording_split.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "host/common/duration.h"

namespace host {

namespace {

struct SizeUnit {
    std::string_view name;
    double bytes;
};

// Names match exactly, case included: 5kB is 5000 bytes, 5KiB is 5120.
constexpr std::array<SizeUnit, 7> kSizeUnits{{
    {"B", 1},
    {"kB", 1e3},
    {"MB", 1e6},
    {"GB", 1e9},
    {"KiB", 1024.0},
    {"MiB", 1024.0 * 1024},
    {"GiB", 1024.0 * 1024 * 1024},
}};

// Anything smaller than this is no recording worth a file of its own.
constexpr double kSmallestSplitBytes = 4096;

}  // namespace

std::optional<SplitRule> parse_split_rule(std::string_view text, std::string* error) {
    const std::string quoted = "'" + std::string(text) + "'";
    std::size_t number_end = 0;
    while (number_end < text.size() &&
           ((text[number_end] >= '0' && text[number_end] <= '9') || text[number_end] == '.')) {
        ++number_end;
    }
    const std::string_view unit = text.substr(number_end);
    for (const SizeUnit& size : kSizeUnits) {
        if (unit != size.name || number_end == 0) {
            continue;
        }
        char* end = nullptr;
        const std::string number(text.substr(0, number_end));
        const double value = std::strtod(number.c_str(), &end) * size.bytes;
        // strtod must consume the whole number, so "1.2.3MB" is refused after "1.2". The upper
        // bound keeps llround within 64 bits.
        if (end != number.c_str() + number.size() || !(value >= kSmallestSplitBytes) ||
            value > 1e18) {
            *error = quoted + " must be a size of at least 4096 bytes (e.g. 100MB, 2GiB)";
            return std::nullopt;
        }
        SplitRule rule;
        rule.bytes = static_cast<std::uint64_t>(std::llround(value));
        return rule;
    }
    std::string why;
    // "30min" arrives here because "min" is no size unit, as does a bare number.
    const std::optional<machine::Duration> length = parse_positive_duration(text, &why);
    if (!length.has_value()) {
        *error = quoted + " is no duration (1h, 30min, 90s) nor size (100MB, 2GiB)";
        return std::nullopt;
    }
    // Frames last one millisecond, so a finer length would cut inside a frame.
    if (*length % machine::milliseconds(1) != machine::Duration{0}) {
        *error = quoted + " must be a whole number of milliseconds";
        return std::nullopt;
    }
    SplitRule rule;
    rule.length = length;
    return rule;
}

std::string segment_path(const std::string& path, int number) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a directory: "a.b/run" with number 2 gives
    // "a.b/run-0002", while "out/run.csv" gives "out/run-0002.csv".
    const std::size_t stem_end =
        dot == std::string::npos || (slash != std::string::npos && dot < slash) ? path.size() : dot;
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "-%04d", number);
    return path.substr(0, stem_end) + suffix + path.substr(stem_end);
}

}  // namespace host
