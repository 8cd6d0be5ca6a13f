// Recordings replayed into an A/D input, in machine time: the same run gives the same codes.
// The form comes from the name (.wav, .sr; .csv in host/sources/csv_replay.h) and otherwise from
// the content:
//   .wav   any PCM or float WAV (libsndfile), channel #N, full scale giving codes 0..255
//          (unsigned 8-bit samples exactly as recorded); looped
//   .sr    a sigrok session, its #N-th analog channel, volts 0..5 giving codes 0..255; looped
//   other  raw unsigned 8-bit samples, RATE_HZ a second (default 1000); looped
// RATE_HZ given with a WAV or a session plays it at that rate instead of its own; `range`, the
// values that give codes 0 and 255, in place of full scale, 0..5 V or the codes themselves.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "host/common/input_description.h"
#include "machine/board/signal_source.h"

namespace host {

// nullptr with a one-line reason in `error` when the file cannot be read or its content does not
// match its form (what was found is said).
std::shared_ptr<machine::SampleFeed> open_replay(const std::string& path,
                                                 std::optional<unsigned> channel,
                                                 std::optional<double> rate_hz,
                                                 std::optional<ValueSpan> range,
                                                 std::string* error);

}  // namespace host
