// pipe:PATH and -: a live stream of raw unsigned 8-bit samples at RATE_HZ (default 1000), or of
// CSV lines (host/sources/csv_layout.h) when the first line is a header or a comment; read as they
// come, by one reader however many inputs name the stream: each takes its column of the same rows,
// played by one clock (a first line longer than 4096 bytes, or one with no line end, is passed
// over and said once on stderr). A stream that ends leaves its inputs at their last codes and
// says so in one line on stderr; the program runs on. A run with one keeps to the wall clock.
#pragma once

#include <memory>
#include <string>

#include "host/sources/source_words.h"
#include "machine/board/signal_source.h"

namespace host {

// nullptr with a one-line reason in `error` when the pipe cannot be opened.
std::shared_ptr<machine::SampleFeed> open_stream(const SourceWords& words, std::string* error);

}  // namespace host
