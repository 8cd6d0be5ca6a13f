/*
 * Turns a signal source and a machine time into a code 0..255. A wave goes from time to seconds,
 * to a phase within one period, to a level from -1 to 1, which is then scaled, offset, rounded and
 * clamped. Constants, waves and noise keep no state between calls, so the same source and time
 * give the same code; a feed is asked for its own sample.
 */
#include "machine/board/signal_source.h"

#include <cmath>
#include <numbers>

namespace machine {

namespace {

double seconds_of(MachineTime t) {
    return static_cast<double>(picoseconds_since_power_on(t)) / 1e12;
}

std::uint8_t to_code(double level) {
    const double rounded = std::round(level);
    // Written as a negation so that NaN also ends here: converting it, or a value out of range, to
    // an integer is undefined.
    if (!(rounded > 0)) {
        return 0;
    }
    if (rounded >= 255) {
        return 255;
    }
    return static_cast<std::uint8_t>(rounded);
}

// Mixes the bits by shifts and wrapping unsigned multiplications, so that neighbouring times give
// unrelated low bytes.
std::uint64_t mix64(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// One period of each wave, -1..1, for the phase p in [0, 1).
double wave(SignalSource::Kind kind, double p) {
    switch (kind) {
        case SignalSource::Kind::sine:
            return std::sin(2 * std::numbers::pi * p);
        case SignalSource::Kind::triangle:
            // The three pieces meet at 1 for p = 0.25 and at -1 for p = 0.75.
            return p < 0.25 ? 4 * p : (p < 0.75 ? 2 - 4 * p : 4 * p - 4);
        case SignalSource::Kind::square:
            return p < 0.5 ? 1.0 : -1.0;
        default:
            return 2 * p - 1;  // ramp
    }
}

}  // namespace

std::array<SignalSource, 8> default_signal_sources() {
    const auto wave = [](SignalSource::Kind kind, double hz, const char* text) {
        SignalSource source;
        source.kind = kind;
        source.frequency_hz = hz;
        source.text = text;
        return source;
    };
    std::array<SignalSource, 8> sources = {
        wave(SignalSource::Kind::sine, 1, "sine:1"),
        wave(SignalSource::Kind::triangle, 0.5, "triangle:0.5"),
        wave(SignalSource::Kind::square, 0.25, "square:0.25:100:128"),
        wave(SignalSource::Kind::ramp, 0.2, "ramp:0.2"),
    };
    // Must agree with the text given above; the square then switches between codes 228 and 28.
    sources[2].amplitude = 100;
    sources[2].offset = 128;
    for (std::uint8_t k = 0; k < 4; ++k) {
        SignalSource& loopback = sources[4U + k];
        loopback.kind = SignalSource::Kind::dac;
        loopback.dac_output = k;
        loopback.text = "dac:" + std::to_string(k);
    }
    return sources;
}

std::uint8_t generate_signal(const SignalSource& source, MachineTime t) {
    switch (source.kind) {
        case SignalSource::Kind::constant:
            return source.value;
        case SignalSource::Kind::sine:
        case SignalSource::Kind::triangle:
        case SignalSource::Kind::square:
        case SignalSource::Kind::ramp: {
            const double cycles = source.frequency_hz * seconds_of(t);
            // Keeps the fraction of the current period: 0.5 Hz at 2.5 s is 1.25 cycles, phase
            // 0.25, where a triangle peaks at code 255 with the default amplitude and offset.
            const double phase = cycles - std::floor(cycles);
            return to_code(source.offset + source.amplitude * wave(source.kind, phase));
        }
        case SignalSource::Kind::noise:
            // The seed is hashed before the time is mixed in; a plain XOR of the two would let
            // nearby seeds give the same codes at slightly shifted times.
            return static_cast<std::uint8_t>(
                mix64(mix64(source.seed) ^
                      static_cast<std::uint64_t>(picoseconds_since_power_on(t))) &
                0xFF);
        case SignalSource::Kind::feed:
            return source.feed ? source.feed->sample_at(t) : std::uint8_t{0};
        default:
            return 0;
    }
}

}  // namespace machine
