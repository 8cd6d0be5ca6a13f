// The generators' words, a part of the source words (host/sources/source_words.h):
//   const:V  sine:HZ[:AMPLITUDE[:OFFSET]]  triangle:...  square:...  ramp:...  noise[:SEED]  dac:K
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "machine/board/signal_source.h"

namespace host {

// False with a one-line reason in `error` for words that name no generator.
bool parse_generator(std::string_view text, machine::SignalSource& source, std::string* error);
// The generator's one spelling, defaults left out: "sine:1".
std::string generator_text(const machine::SignalSource& source);
// A wave beyond the board's codes 0..255, in one line; nullopt for one within them.
std::optional<std::string> wave_range_note(const machine::SignalSource& wave);

}  // namespace host
