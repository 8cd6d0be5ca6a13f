/*
 * Turns the text of a sample rate into hertz in two stages. parse_rate_hz reads a number, a prefix
 * and a unit from left to right and refuses text that has something left over. parse_sigrok_rate
 * builds on it, rounding the result and checking that it fits 64 bits.
 */
#include "host/sources/sigrok_rate.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace host {

namespace {

// 0 means "not a prefix", which the caller tests for. A lower-case m is mega here, not milli.
double multiplier_of(char prefix) {
    switch (prefix) {
        case 'k':
        case 'K':
            return 1e3;
        case 'm':
        case 'M':
            return 1e6;
        case 'g':
        case 'G':
            return 1e9;
        default:
            return 0;
    }
}

bool is_hz(std::string_view text) {
    return text.size() == 2 && (text[0] == 'h' || text[0] == 'H') &&
           (text[1] == 'z' || text[1] == 'Z');
}

}  // namespace

std::optional<double> parse_rate_hz(std::string_view text) {
    // Demands a leading digit, because from_chars would also take "-5", "inf" and "nan".
    if (text.empty() || text.front() < '0' || text.front() > '9') {
        return std::nullopt;
    }
    double value = 0;
    // The fixed format has no exponent: "1e3" stops after the 1, and the leftover "e3" is refused
    // below.
    const auto [end, ec] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (ec != std::errc{}) {
        return std::nullopt;
    }
    std::string_view rest = text.substr(static_cast<std::size_t>(end - text.data()));
    while (!rest.empty() && rest.front() == ' ') {
        rest.remove_prefix(1);
    }
    // For "2.5 MHz" the value is 2.5 and the rest "MHz": the M makes it 2500000 and leaves "Hz"
    // for the next check.
    if (!rest.empty() && multiplier_of(rest.front()) > 0) {
        value *= multiplier_of(rest.front());
        rest.remove_prefix(1);
    }
    if (!rest.empty() && !is_hz(rest)) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::uint64_t> parse_sigrok_rate(std::string_view text) {
    const std::optional<double> value = parse_rate_hz(text);
    if (!value) {
        return std::nullopt;
    }
    const double hz = std::round(*value);
    // The largest 64-bit integer has no exact double, and the literal becomes 2^64. With >= that
    // value is refused too, as converting it would overflow.
    if (!std::isfinite(hz) || hz >= 18446744073709551615.0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(hz);
}

}  // namespace host
