// A live sound card as an A/D input: SDL2 audio capture, unsigned 8-bit mono, of which the latest
// sample is the input's level (128 = silence). SDL's audio subsystem starts only when an input is
// given this source. Not deterministic.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "machine/board/signal_source.h"

namespace host {

// The device named as SDL names it, or the default capture device for an empty name. nullptr
// with a one-line reason in `error` when there is no device to open.
std::shared_ptr<machine::SampleFeed> open_audio_capture(const std::string& device,
                                                        std::optional<unsigned> channel,
                                                        std::string* error);

}  // namespace host
