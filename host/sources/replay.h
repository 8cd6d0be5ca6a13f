// Recordings replayed into an A/D input, in machine time: the same run gives the same codes.
// The form comes from the name (.wav, .csv, .sr) and otherwise from the content:
//   .wav   any PCM or float WAV (libsndfile), channel #N, full scale giving codes 0..255
//          (unsigned 8-bit samples exactly as recorded); looped
//   .csv   a header and a time column (csv_samples.h), the recorder's own rows among them:
//          each row holds from its time (to the half microsecond the recorder rounds to) until
//          the next; before the first row the first, after the last the last
//   .sr    a sigrok session, its #N-th analog channel, volts 0..5 giving codes 0..255; looped
//   other  raw unsigned 8-bit samples, RATE_HZ a second (default 1000); looped
// RATE_HZ given with a WAV or a session plays it at that rate instead of its own.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "machine/board/signal_source.h"

namespace host {

// nullptr with a one-line reason in `error` when the file cannot be read or its content does not
// match its form (what was found is said).
std::shared_ptr<machine::SampleFeed> open_replay(const std::string& path,
                                                 std::optional<unsigned> channel,
                                                 std::optional<double> rate_hz, std::string* error);

}  // namespace host
