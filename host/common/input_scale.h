// How an A/D input's codes stand for volts, in one place: the board converts 0..5 V to codes
// 0..255, and a source read in volts (a sigrok channel, a CSV column, a session) is brought onto
// codes the same way with its own scale.
#pragma once

#include <cstdint>

namespace host {

inline constexpr int kCodeMax = 255;

// Volts `low` at code 0 and `high` at code 255, evenly between.
struct InputScale {
    double low_volts = 0.0;
    double high_volts = 5.0;

    // The level a code stands for.
    [[nodiscard]] double volts(std::uint8_t code) const;
    // The code of a level: the nearest, held to 0..255.
    [[nodiscard]] std::uint8_t code(double volts) const;
    // Hundredths of a volt, rounded down, as boardtest shows them: 255 is 500 on the board.
    [[nodiscard]] int hundredths(std::uint8_t code) const;
};

// The board's own: 0..5 V.
inline constexpr InputScale kBoardScale{};

// A level in volts as a code, `low` giving 0 and `high` 255, rounded and held to 0..255.
std::uint8_t code_of_volts(double volts, double low, double high);
// A sample scaled to -1..1 (full scale, a sound card's or a WAV file's) as a code: -1 gives 0,
// 0 gives 128.
std::uint8_t code_of_full_scale(double value);

}  // namespace host
