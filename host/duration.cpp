/*
 * Converts between duration texts such as "1.5s" and whole picoseconds, in integer arithmetic
 * throughout, so no rounding creeps in. parse_duration does the reading; the positive and
 * conversion-time parsers call it in a chain, each adding one limit. A text that cannot be held
 * exactly is refused with a message, not rounded.
 */
#include "host/duration.h"

#include <array>
#include <cstdint>
#include <limits>

namespace host {

namespace {

struct Unit {
    std::string_view name;
    std::int64_t picoseconds;
};

// Kept from smallest to largest, because format_duration walks it backwards to find the largest
// fitting unit.
constexpr std::array<Unit, 5> kUnits{{
    {"ps", 1},
    {"ns", 1'000},
    {"us", 1'000'000},
    {"ms", 1'000'000'000},
    {"s", 1'000'000'000'000},
}};

bool fail(std::string* error, std::string message) {
    if (error != nullptr) {
        *error = std::move(message);
    }
    return false;
}

}  // namespace

std::optional<machine::Duration> parse_duration(std::string_view text, std::string* error) {
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted.append(1, '\'').append(text).append(1, '\'');
    std::size_t pos = 0;
    std::int64_t whole = 0;
    bool any_digit = false;
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        const int digit = text[pos] - '0';
        // Tests before multiplying, since signed overflow is undefined: whole * 10 + digit fits
        // exactly when whole <= (kMax - digit) / 10.
        if (whole > (kMax - digit) / 10) {
            fail(error, "duration " + quoted + " is too long");
            return std::nullopt;
        }
        whole = whole * 10 + digit;
        any_digit = true;
        ++pos;
    }
    // Fraction digits kept as an integer numerator over 10^fraction_digits.
    std::int64_t fraction = 0;
    std::int64_t fraction_scale = 1;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            // Twelve fraction digits reach 10^12, the number of picoseconds in a second; a
            // thirteenth is refused, which also keeps fraction and its scale far from overflow.
            if (fraction_scale >= 1'000'000'000'000) {
                fail(error, "duration " + quoted + " is finer than a picosecond");
                return std::nullopt;
            }
            fraction = fraction * 10 + (text[pos] - '0');
            fraction_scale *= 10;
            any_digit = true;
            ++pos;
        }
    }
    // Digits on one side of the point are enough: ".5s" and "5.s" pass, while "." and "ms" stop
    // here. A sign is no digit, so "-1s" stops here too.
    if (!any_digit) {
        fail(error, "duration " + quoted + " must be a number with a unit (e.g. 500ms, 1.5s)");
        return std::nullopt;
    }
    // Everything left must be the unit exactly, so "5 ms" and "5msx" are refused.
    const std::string_view unit_text = text.substr(pos);
    const Unit* unit = nullptr;
    for (const Unit& candidate : kUnits) {
        if (candidate.name == unit_text) {
            unit = &candidate;
        }
    }
    if (unit == nullptr) {
        fail(error, "duration " + quoted + " needs a unit: ps, ns, us, ms or s");
        return std::nullopt;
    }
    // In seconds the most that fits is 9223372 whole ones, a little under 107 days.
    if (whole > kMax / unit->picoseconds) {
        fail(error, "duration " + quoted + " is too long");
        return std::nullopt;
    }
    std::int64_t total = whole * unit->picoseconds;
    // fraction / fraction_scale of the unit; both below 10^12, the unit at most 10^12.
    const std::int64_t unit_ps = unit->picoseconds;
    if (fraction != 0) {
        // Both the unit and the fraction's scale are powers of ten.
        std::int64_t part = 0;
        // For "1.5s" the fraction is 5 over 10, giving 5 * (10^12 / 10) = 5 * 10^11 ps. The part
        // stays below one unit, so the product cannot overflow.
        if (unit_ps >= fraction_scale) {
            part = fraction * (unit_ps / fraction_scale);
        } else {
            // More fraction digits than the unit has: "0.2500ns" is 2500 over 10^4 with a unit of
            // 10^3, so the divisor is 10 and the part 250 ps. "0.0005ns" leaves a remainder of 5
            // and is refused.
            const std::int64_t divisor = fraction_scale / unit_ps;
            if (fraction % divisor != 0) {
                fail(error, "duration " + quoted + " is finer than a picosecond");
                return std::nullopt;
            }
            part = fraction / divisor;
        }
        if (total > kMax - part) {
            fail(error, "duration " + quoted + " is too long");
            return std::nullopt;
        }
        total += part;
    }
    return machine::Duration{total};
}

std::optional<machine::Duration> parse_positive_duration(std::string_view text,
                                                         std::string* error) {
    const std::optional<machine::Duration> duration = parse_duration(text, error);
    // No sign is accepted by parse_duration, so zero is the one value left to refuse.
    if (duration && duration->count() == 0) {
        fail(error, "the duration must be longer than 0");
        return std::nullopt;
    }
    return duration;
}

std::optional<machine::Duration> parse_conversion_time(std::string_view text, std::string* error) {
    constexpr machine::Duration kLongest = machine::seconds(1000);
    const std::optional<machine::Duration> duration = parse_positive_duration(text, error);
    // Exactly 1000s still passes.
    if (duration && *duration > kLongest) {
        fail(error, "a conversion takes at most 1000s, not " + std::string(text));
        return std::nullopt;
    }
    return duration;
}

std::string format_duration(machine::Duration duration) {
    const std::int64_t ps = duration.count();
    // The largest unit that divides evenly wins: 1.5 * 10^12 ps is no whole number of seconds and
    // prints as "1500ms". Zero divides by the first unit tried and prints as "0s".
    for (auto it = kUnits.rbegin(); it != kUnits.rend(); ++it) {
        if (ps % it->picoseconds == 0) {
            return std::to_string(ps / it->picoseconds) + std::string(it->name);
        }
    }
    return std::to_string(ps) + "ps";
}

}  // namespace host
