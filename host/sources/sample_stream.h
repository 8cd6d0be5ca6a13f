// Samples that arrive on another thread (a pipe's reader, a libsigrok session, the sound card's
// callback), each stamped with the time of its source's own clock, and handed to the board by
// machine time: a conversion gets the newest sample whose moment has come.
//
// The source's clock is tied to machine time at the first conversion that finds a sample. A
// stream (a pipe) is then played from its first sample on; a device (an instrument, a sound card)
// from its newest sample less `delay`, so that the samples of the next block have arrived by the
// time they are due. A device whose samples pile up more than `max_lag` behind (its clock runs
// faster than the run) is tied again, dropping what it skipped.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "host/common/input_scale.h"
#include "machine/board/signal_source.h"

namespace host {

class SampleStream final : public machine::SampleFeed {
  public:
    struct Sample {
        std::int64_t time_ps = 0;  // on the source's clock
        std::uint8_t code = 0;
    };
    struct Pacing {
        machine::Duration delay{};
        std::optional<machine::Duration> max_lag;  // nullopt: a stream, never dropped
    };

    // `name` names the source in the one line told when it ends. `capacity` is a power of two.
    SampleStream(std::string name, Pacing pacing, std::size_t capacity, std::uint8_t idle_code);

    // --- the producer's thread ---
    // False when the ring is full (the sample is not taken).
    bool push(Sample sample);
    // The source stopped: `why` ("the writer closed the pipe") is told once the samples before it
    // have been played.
    void end(const std::string& why);

    // --- the machine's thread ---
    std::uint8_t sample_at(machine::MachineTime t) override;
    [[nodiscard]] std::uint8_t last_code() const { return last_code_; }

  private:
    [[nodiscard]] bool empty() const;
    void tie(machine::MachineTime t, std::int64_t source_time_ps);
    void play_until(std::int64_t source_time_ps);

    std::string name_;
    Pacing pacing_;
    std::vector<Sample> ring_;
    std::size_t mask_;
    std::atomic<std::size_t> written_{0};  // by the producer
    std::atomic<std::size_t> read_{0};     // by the consumer
    std::atomic<bool> ended_{false};
    std::string end_reason_;  // set before ended_
    bool told_end_ = false;
    bool tied_ = false;
    std::int64_t offset_ps_ = 0;  // machine time minus source time
    std::uint8_t last_code_;
};

}  // namespace host
