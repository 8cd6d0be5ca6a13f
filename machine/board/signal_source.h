// What feeds one A/D input of the board. A source gives a code 0..255 for a machine time: the
// converter samples its input at the moment a conversion starts.
//
// The model computes the generators itself:
//   constant                 a fixed code
//   sine, triangle, square, ramp
//                            offset + amplitude * wave(frequency * t), rounded and held to 0..255;
//                            amplitude and offset in codes, default 127.5 each (the full range).
//                            Every wave starts at phase 0 at power-on: sine and triangle rise from
//                            the offset, square starts high, ramp rises from offset - amplitude
//                            and falls back at once.
//   noise                    uniform codes from a hash of the seed and the sampling time: the same
//                            run gives the same values
//   dac                      the current value of D/A output K (0..3), a loopback jig
// and takes everything else (recordings, instruments, a sound card) from a feed the host fills.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "machine/machine_time.h"

namespace machine {

// Samples from outside the model. The board asks for the code at each conversion start of the
// input it feeds, in machine time order.
class SampleFeed {
  public:
    SampleFeed() = default;
    SampleFeed(const SampleFeed&) = delete;
    SampleFeed& operator=(const SampleFeed&) = delete;
    virtual ~SampleFeed() = default;

    virtual std::uint8_t sample_at(MachineTime t) = 0;
};

struct SignalSource {
    enum class Kind : std::uint8_t { constant, sine, triangle, square, ramp, noise, dac, feed };
    Kind kind = Kind::constant;
    std::uint8_t value = 0;  // constant
    double frequency_hz = 1.0;
    double amplitude = 127.5;
    double offset = 127.5;
    std::uint64_t seed = 1;  // noise
    std::uint8_t dac_output = 0;
    std::shared_ptr<SampleFeed> feed;  // shared by the copies of a configuration
    std::string text;                  // how the host names it, for the state dump
};

// The inputs a board gets unless told otherwise, so that a first run shows life: four different
// waves on inputs 0..3 and the four D/A outputs looped back to inputs 4..7.
//   0 sine:1      1 triangle:0.5      2 square:0.25:100:128      3 ramp:0.2
//   4 dac:0       5 dac:1             6 dac:2                    7 dac:3
std::array<SignalSource, 8> default_signal_sources();

// The code of a generator (const, wave, noise) or a feed at time `t`. A D/A loopback is the
// board's business; for it this gives 0.
std::uint8_t generate_signal(const SignalSource& source, MachineTime t);

}  // namespace machine
