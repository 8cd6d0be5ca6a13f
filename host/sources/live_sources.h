// The live sources: they follow the wall clock, so a run with one of them runs in real time.
//   pipe:PATH, -        raw unsigned 8-bit samples at RATE_HZ (default 1000), or CSV lines
//                       (host/sources/csv_layout.h) when the first line is a header or a
//                       comment; read as they come, by one reader however many inputs name the
//                       stream: each takes its column of the same rows, played by one clock
//                       (a first line longer than 4096 bytes, or one with no line end, is
//                       passed over and said once on stderr)
//   sigrok:DRIVER...    an instrument through libsigrok, its samples at the device's rate
// A stream that ends, or a device that stops sending, leaves its input at the last code and says
// so in one line on stderr; the program runs on.
#pragma once

#include <memory>
#include <string>

#include "host/sources/source_words.h"
#include "machine/board/signal_source.h"

namespace host {

// nullptr with a one-line reason in `error` when the pipe or the device cannot be opened.
std::shared_ptr<machine::SampleFeed> open_stream(const SourceWords& words, std::string* error);
std::shared_ptr<machine::SampleFeed> open_sigrok_device(const SourceWords& words,
                                                        std::string* error);

// --list-sources: the drivers libsigrok has, the devices they find and their analog channels,
// and the sound card's capture devices, as source words.
std::string list_sources();

}  // namespace host
