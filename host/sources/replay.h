// Recordings replayed into an A/D input, in machine time: the same run gives the same codes.
// The format comes from the name (.wav, .csv, .sr), otherwise from the content (a WAV), otherwise
// the file is raw 8-bit samples; how each replays is in host/common/file_formats.h. RATE_HZ given
// with a WAV, a session or raw samples plays it at that rate instead of its own; `range`, the
// values that give codes 0 and 255, in place of full scale, 0..5 V or the codes themselves. A CSV
// file is replayed by host/sources/csv_replay.h.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "host/sources/source_words.h"
#include "machine/board/signal_source.h"

namespace host {

// nullptr with a one-line reason in `error` when the file cannot be read or its content does not
// match its form (what was found is said).
// The channel is words.channel, or in a session words.channel_name.
std::shared_ptr<machine::SampleFeed> open_replay(const SourceWords& words, std::string* error);

}  // namespace host
