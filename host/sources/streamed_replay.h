// Recordings replayed as they play: a file's codes are read in blocks, a few blocks ahead of the
// machine by a thread of their own, so the memory a replay takes is the same for a minute and
// for a week. A file named by several inputs is opened and read once: its one reader fills a
// lane of codes for each of them, block by block, so that they play in step. A file plays from
// its start at a steady rate and loops, as the whole file would.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/common/aliasing.h"
#include "host/common/input_description.h"
#include "host/sources/recording_file.h"
#include "machine/board/signal_source.h"

namespace host {

// How a sample of the file becomes a code.
using FloatToCode = std::function<std::uint8_t(float)>;

// What an input takes from a file: a channel, and its codes by the input's range.
struct Lane {
    unsigned channel = 0;
    FloatToCode code;
};

// A channel's frames a pass and the rate it plays at by itself.
struct ChannelClock {
    std::uint64_t length = 0;
    double rate_hz = 0;
};

// A file's channels, frame after frame, pass after pass, one lane for each input that plays it.
class FrameBlocks {
  public:
    FrameBlocks() = default;
    FrameBlocks(const FrameBlocks&) = delete;
    FrameBlocks& operator=(const FrameBlocks&) = delete;
    virtual ~FrameBlocks() = default;

    // The number of the channel of that name; nullopt, with the reason, when none has it.
    virtual std::optional<unsigned> channel_named(const std::string& name, std::string* error);
    // The channel's clock; nullopt, with the reason, when the file has no such channel.
    virtual std::optional<ChannelClock> clock_of(unsigned channel, std::string* error) = 0;
    // The codes an input of `range` takes from a sample (nullopt: the form's own).
    [[nodiscard]] virtual FloatToCode code_for(std::optional<ValueSpan> range) const = 0;
    // Reads `lane` too from the next rewind on; false with the reason when its channel cannot be.
    virtual bool add_lane(Lane lane, std::string* error) = 0;
    virtual void remove_last_lane() = 0;
    [[nodiscard]] virtual std::size_t lane_count() const = 0;
    // The next frames, lane k's codes into lanes[k] (all of one size); fewer only when the file
    // fails, with the reason.
    virtual std::size_t read(std::span<const std::span<std::uint8_t>> lanes,
                             std::string* error) = 0;
    // Back to the first frame; false, with the reason, when that fails.
    virtual bool rewind(std::string* error) = 0;
};

// Blocks whose lanes are kept as they come: each channel's samples turned into codes as read.
class KeptLanes : public FrameBlocks {
  public:
    bool add_lane(Lane lane, std::string* /*error*/) override {
        lanes_.push_back(std::move(lane));
        return true;
    }
    void remove_last_lane() override { lanes_.pop_back(); }
    [[nodiscard]] std::size_t lane_count() const override { return lanes_.size(); }

  protected:
    std::vector<Lane> lanes_;
};

// The number of the sample that plays at `t`. A whole-number rate is counted exactly, so sample
// k starts at exactly k / rate seconds.
std::uint64_t replay_sample_index(double rate_hz, machine::MachineTime t);

// The file's one reader, shared by the inputs that take its channels at one clock.
class SharedRecording;

// Which channel an input takes: #N, or #NAME where the file names its channels.
struct ChannelChoice {
    std::optional<unsigned> number;
    std::string name;
};

// Channel `channel` (#0 when none is chosen) of the recording at `path`, played at `rate_hz`
// (nullopt: the channel's own) by `range`; `open` gives the file's reader when no reader of the
// file can take it. Null, with the reason, when the channel's first block cannot be read.
using OpenFrames = std::function<std::unique_ptr<FrameBlocks>(RecordingFile, std::string*)>;
std::shared_ptr<RatedFeed> play_channel(const std::string& path, const ChannelChoice& choice,
                                        std::optional<double> rate_hz,
                                        std::optional<ValueSpan> range, const OpenFrames& open,
                                        std::string* error);

// The readers of the forms that play as they are read (host/sources/*_blocks.cpp). Null, with a
// one-line reason, when the file is not of the form or cannot be played that way.
// Raw 8-bit samples: each byte is a code, or its code by the input's range; 1000 a second.
std::unique_ptr<FrameBlocks> open_raw_blocks(RecordingFile file, std::string* error);
// A WAV (or any file libsndfile reads), at its own rate. `found` says what the file starts
// with, for the message when libsndfile reads no sound in it.
std::unique_ptr<FrameBlocks> open_wav_blocks(RecordingFile file, const std::string& found,
                                             std::string* error);
// A sigrok session (srzip, read with minizip): its analog channels, each at its device's rate
// (0 when the session says none).
std::unique_ptr<FrameBlocks> open_session_blocks(RecordingFile file, std::string* error);

}  // namespace host
