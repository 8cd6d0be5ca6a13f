// What feeds one A/D input of the board. A source gives a code 0..255 for a machine time: the
// converter samples its input at the moment a conversion starts.
//
// Option syntax (the `--input N=SOURCE` option and the script line `board input N=SOURCE`):
//   const:V                          a fixed code V, 0..255
//   sine:HZ[:AMPLITUDE[:OFFSET]]     offset + amplitude * wave(HZ * t), rounded and held to 0..255;
//   triangle:...  square:...  ramp:...   amplitude and offset in codes, default 127.5 each
//                                    (the full range). Every wave starts at phase 0 at power-on:
//                                    sine and triangle rise from the offset, square starts high,
//                                    ramp rises from offset - amplitude and falls back at once.
//   noise[:SEED]                     uniform codes from a hash of the seed (default 1) and the
//                                    sampling time: the same run gives the same values
//   dac:K                            the current value of D/A output K (0..3), a loopback jig
//   file:PATH[:RATE_HZ]              a recording: raw unsigned 8-bit samples, one byte per
//                                    sample, RATE_HZ samples a second (default 1000), looped;
//                                    the file is read when the text is parsed
//   audio[:DEVICE]                   a live sound card (SDL2 capture, unsigned 8-bit mono, 128 =
//                                    silence); DEVICE as SDL names it, default device otherwise.
//                                    Not deterministic; the device opens when the source is
//                                    installed on an input.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/machine_time.h"

namespace machine {

struct SignalSource {
    enum class Kind : std::uint8_t {
        constant,
        sine,
        triangle,
        square,
        ramp,
        noise,
        dac,
        file,
        audio
    };
    Kind kind = Kind::constant;
    std::uint8_t value = 0;  // constant
    double frequency_hz = 1.0;
    double amplitude = 127.5;
    double offset = 127.5;
    std::uint64_t seed = 1;  // noise
    std::uint8_t dac_output = 0;
    std::string path;                                          // file
    double rate_hz = 1000.0;                                   // file
    std::shared_ptr<const std::vector<std::uint8_t>> samples;  // file contents
    std::string device;                                        // audio; empty = default
    std::string text;  // the text it was parsed from, for the state dump
};

// nullopt with a one-line reason in `error` (when not null) for text that is no source.
std::optional<SignalSource> parse_signal_source(std::string_view text, std::string* error);

// The inputs a board gets unless told otherwise, so that a first run shows life: four different
// waves on inputs 0..3 and the four D/A outputs looped back to inputs 4..7.
//   0 sine:1      1 triangle:0.5      2 square:0.25:100:128      3 ramp:0.2
//   4 dac:0       5 dac:1             6 dac:2                    7 dac:3
std::array<SignalSource, 8> default_signal_sources();

// The code of a generator (const, wave, noise, file) at time `t`. Sources that need the board
// (dac, audio) are the board's business; for them this gives 0.
std::uint8_t generate_signal(const SignalSource& source, MachineTime t);

}  // namespace machine
