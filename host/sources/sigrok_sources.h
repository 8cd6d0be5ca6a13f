// sigrok:DRIVER...: an instrument through libsigrok, its samples at the device's rate, played a
// little behind the newest (its driver sends in blocks). A device that stops sending leaves its
// input at the last code and says so in one line on stderr; the program runs on.
#pragma once

#include <memory>
#include <string>

#include "host/sources/source_words.h"
#include "machine/board/signal_source.h"

namespace host {

// nullptr with a one-line reason in `error` when the device cannot be opened.
std::shared_ptr<machine::SampleFeed> open_sigrok_device(const SourceWords& words,
                                                        std::string* error);

}  // namespace host
