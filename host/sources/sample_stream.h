// One channel of live samples (an instrument's, a sound card's) handed to the board by machine
// time through a TimedRing (host/sources/timed_ring.h): a conversion gets the newest sample whose
// moment has come, and the source's end is told once on stderr.
#pragma once

#include <cstdint>
#include <string>

#include "host/common/input_scale.h"
#include "host/sources/timed_ring.h"
#include "machine/board/signal_source.h"

namespace host {

class SampleStream final : public machine::SampleFeed {
  public:
    struct Sample {
        std::int64_t time_ps = 0;  // on the source's clock
        std::uint8_t code = 0;
    };
    using Pacing = RingPacing;

    // `name` names the source in the one line told when it ends. `capacity` is a power of two.
    SampleStream(std::string name, Pacing pacing, std::size_t capacity, std::uint8_t idle_code)
        : name_(std::move(name)), ring_(pacing, capacity), last_code_(idle_code) {}

    // --- the producer's thread ---
    // False when the ring is full (the sample is not taken).
    bool push(Sample sample) { return ring_.push(sample); }
    // The source stopped: `why` ("the writer closed the pipe") is told once the samples before it
    // have been played.
    void end(const std::string& why) { ring_.end(why); }

    // --- the machine's thread ---
    std::uint8_t sample_at(machine::MachineTime t) override;
    [[nodiscard]] std::uint8_t last_code() const { return last_code_; }

  private:
    std::string name_;
    TimedRing<Sample> ring_;
    std::uint8_t last_code_;
};

}  // namespace host
