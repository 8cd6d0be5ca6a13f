// The names of keys in a script's `key` line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/common/machine_adapter.h"

namespace host {

// `ESC`, `SPACE`, `CR`, `TAB`, `BS`, `F1`..`F10`, `SHIFT-F1`..`SHIFT-F10`, `ROLLUP`, `ROLLDOWN`,
// `INS`, `DEL`, `UP`, `LEFT`, `RIGHT`, `DOWN`, `HOME`, `HELP`, `SHIFT-HOME`, `CTRL-A`..`CTRL-Z`
// (names in any case), `0xNN` (one or two hexadecimal digits), or one character: ASCII, or a
// character that code page 932 writes as one byte (half-width katakana). On failure `error`, when
// given, says why.
std::optional<KeyStroke> parse_key(std::string_view name, std::string* error);

}  // namespace host
