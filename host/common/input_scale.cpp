/*
 * Converts between codes 0..255 and levels on a linear scale. Levels go to codes through
 * held_code, which keeps the result in range, while hundredths works in integers.
 */
#include "host/common/input_scale.h"

#include <cmath>

namespace host {

namespace {

std::uint8_t held_code(double code) {
    // Written as a negation so that a NaN gives 0 too and does not reach the cast, where it would
    // be undefined.
    if (!(code > 0)) {
        return 0;
    }
    return code >= kCodeMax ? std::uint8_t{kCodeMax} : static_cast<std::uint8_t>(code);
}

// Rounded down, also below zero.
long long floor_divide(long long numerator, long long denominator) {
    // Division truncates toward zero: -7 / 2 gives -3, which the next line lowers to -4.
    const long long quotient = numerator / denominator;
    return (numerator % denominator != 0 && (numerator < 0) != (denominator < 0)) ? quotient - 1
                                                                                  : quotient;
}

}  // namespace

double InputScale::volts(std::uint8_t code) const {
    return low_volts + code * (high_volts - low_volts) / kCodeMax;
}

std::uint8_t InputScale::code(double level) const {
    return held_code(std::round((level - low_volts) * kCodeMax / (high_volts - low_volts)));
}

int InputScale::hundredths(std::uint8_t code) const {
    // In whole hundredths, so that 51 is 1.00 V and never 0.99 by a rounding of doubles.
    const long long low = std::llround(low_volts * 100);
    const long long span = std::llround(high_volts * 100) - low;
    return static_cast<int>(low + floor_divide(code * span, kCodeMax));
}

std::uint8_t code_of_volts(double volts, double low, double high) {
    return InputScale{low, high}.code(volts);
}

std::uint8_t code_of_full_scale(double value) {
    // Full scale 1.0 comes to 256 and is held to 255.
    return held_code(std::round(value * 128.0 + 128.0));
}

}  // namespace host
