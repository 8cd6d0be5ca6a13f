// A live sound card as A/D inputs: SDL2 capture of 16-bit samples at the card's own rate, both
// channels of a stereo card (#0 left, #1 right), full scale giving codes 0..255 (silence 128).
// Every sample is kept in a ring and each conversion gets the sample of its moment, played about
// two capture blocks (some 20 ms) behind the newest; when the card's clock runs ahead of the run
// by more than 250 ms the ring is tied to the run again. Inputs on the same card share one
// capture. SDL's audio subsystem starts only when an input is given this source.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "host/common/input_description.h"
#include "machine/board/signal_source.h"

namespace host {

// The device named as SDL names it, or the default capture device for an empty name. nullptr
// with a one-line reason in `error` when there is no device to open.
std::shared_ptr<machine::SampleFeed> open_audio_capture(const std::string& device,
                                                        std::optional<unsigned> channel,
                                                        std::optional<ValueSpan> range,
                                                        std::string* error);

}  // namespace host
