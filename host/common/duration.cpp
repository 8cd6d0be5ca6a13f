/*
 * Converts between text such as "1.5s" and integer picoseconds without floating point, so no
 * rounding creeps in. read_decimal splits off the number, parse_duration matches what follows
 * against the unit table, and to_picoseconds scales the two together. The stricter parsers add
 * their range checks on top of parse_duration, and format_duration uses the same table in reverse.
 */
#include "host/common/duration.h"
#include "host/common/words.h"

#include <array>
#include <cstdint>
#include <limits>

namespace host {

namespace {

struct Unit {
    std::string_view name;
    std::int64_t picoseconds;
};

// Ordered from small to large, which format_duration relies on. Names match exactly, case
// included.
constexpr std::array<Unit, 7> kUnits{{
    {"ps", 1},
    {"ns", 1'000},
    {"us", 1'000'000},
    {"ms", 1'000'000'000},
    {"s", 1'000'000'000'000},
    {"min", 60'000'000'000'000},
    {"h", 3'600'000'000'000'000},
}};

// As picoseconds this is a little over 2562 hours, so "2562h" fits and "2563h" is too long.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// The number in front of the unit: whole digits, and fraction digits as an integer numerator
// over 10^digits. `problem` names what is wrong ("is too long"), else empty.
struct Decimal {
    std::int64_t whole = 0;
    std::int64_t fraction = 0;
    std::int64_t fraction_scale = 1;
    bool any_digit = false;
    std::size_t end = 0;
    std::string problem;
};

// Stops at the first character that fits no number, leaving `end` at the unit: "1.5s" gives whole
// 1, fraction 5, scale 10, end 3. ".5" and "5." both pass; a sign yields no digit, which is how
// negative durations are refused.
Decimal read_decimal(std::string_view text) {
    Decimal d;
    std::size_t& pos = d.end;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        const int digit = text[pos] - '0';
        // Rearranged from whole * 10 + digit > kMax, so that the test itself cannot overflow.
        if (d.whole > (kMax - digit) / 10) {
            d.problem = "is too long";
            return d;
        }
        d.whole = d.whole * 10 + digit;
        d.any_digit = true;
        ++pos;
    }
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            // Allows twelve fraction digits; a thirteenth is refused even if it is 0. This also
            // keeps the fraction and its scale far from overflow.
            if (d.fraction_scale >= 1'000'000'000'000) {
                d.problem = "is finer than a picosecond";
                return d;
            }
            d.fraction = d.fraction * 10 + (text[pos] - '0');
            d.fraction_scale *= 10;
            d.any_digit = true;
            ++pos;
        }
    }
    return d;
}

// The decimal in picoseconds of `unit`, or the problem.
std::int64_t to_picoseconds(const Decimal& d, std::int64_t unit_ps, std::string& problem) {
    if (d.whole > kMax / unit_ps) {
        problem = "is too long";
        return 0;
    }
    std::int64_t part = 0;
    // Both the unit and the fraction's scale are powers of ten, each at most 10^12.
    if (unit_ps >= d.fraction_scale) {
        // Exact for min and h too, which are multiples of each possible scale: 1.5min gives 5 *
        // (60'000'000'000'000 / 10), half a minute.
        part = d.fraction * (unit_ps / d.fraction_scale);
    } else if (d.fraction % (d.fraction_scale / unit_ps) != 0) {
        problem = "is finer than a picosecond";
        return 0;
    } else {
        // Only zeros lie beyond the picosecond here: 1.2500ns has fraction 2500 and scale 10000,
        // so 2500 / 10 gives 250 ps.
        part = d.fraction / (d.fraction_scale / unit_ps);
    }
    const std::int64_t total = d.whole * unit_ps;
    if (total > kMax - part) {
        problem = "is too long";
        return 0;
    }
    return total + part;
}

}  // namespace

std::optional<machine::Duration> parse_duration(std::string_view text, std::string* error) {
    const std::string quoted = "duration '" + std::string(text) + "' ";
    // number.problem carries the first failure through all steps; each later one runs only while
    // it is empty. So `unit` is not null when it is dereferenced below.
    Decimal number = read_decimal(text);
    if (number.problem.empty() && !number.any_digit) {
        number.problem = "must be a number with a unit (e.g. 500ms, 1.5s)";
    }
    const Unit* unit = nullptr;
    for (const Unit& candidate : kUnits) {
        if (number.problem.empty() && candidate.name == text.substr(number.end)) {
            unit = &candidate;
        }
    }
    if (number.problem.empty() && unit == nullptr) {
        number.problem = "needs a unit: ps, ns, us, ms, s, min or h";
    }
    const std::int64_t total =
        number.problem.empty() ? to_picoseconds(number, unit->picoseconds, number.problem) : 0;
    if (!number.problem.empty()) {
        fail_with(error, quoted + number.problem);
        return std::nullopt;
    }
    return machine::Duration{total};
}

std::optional<machine::Duration> parse_positive_duration(std::string_view text,
                                                         std::string* error) {
    const std::optional<machine::Duration> duration = parse_duration(text, error);
    if (duration && duration->count() == 0) {
        fail_with(error, "the duration must be longer than 0");
        return std::nullopt;
    }
    return duration;
}

std::optional<machine::Duration> parse_conversion_time(std::string_view text, std::string* error) {
    constexpr machine::Duration kLongest = machine::seconds(1000);
    const std::optional<machine::Duration> duration = parse_positive_duration(text, error);
    if (duration && *duration > kLongest) {
        fail_with(error, "a conversion takes at most 1000s, not " + std::string(text));
        return std::nullopt;
    }
    return duration;
}

// Takes the largest unit that divides evenly: 1.5 s becomes "1500ms", 90 s stays "90s", 120 s
// becomes "2min" and zero becomes "0h".
std::string format_duration(machine::Duration duration) {
    const std::int64_t ps = duration.count();
    for (auto it = kUnits.rbegin(); it != kUnits.rend(); ++it) {
        if (ps % it->picoseconds == 0) {
            return std::to_string(ps / it->picoseconds) + std::string(it->name);
        }
    }
    return std::to_string(ps) + "ps";
}

}  // namespace host
