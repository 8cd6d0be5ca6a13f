// Recordings replayed into an A/D input, in machine time: the same run gives the same codes.
//   raw unsigned 8-bit   one byte a sample, RATE_HZ samples a second (default 1000), looped
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "machine/board/signal_source.h"

namespace host {

// nullptr with a one-line reason in `error` when the file cannot be read or its content does not
// match its form.
std::shared_ptr<machine::SampleFeed> open_recording(const std::string& path,
                                                    std::optional<unsigned> channel,
                                                    std::optional<double> rate_hz,
                                                    std::string* error);

}  // namespace host
