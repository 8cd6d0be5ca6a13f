// A sample rate as sigrok writes it, in a session's metadata and sigrok-cli's CSV comments:
// "1 kHz", "2.5 MHz", "100", "10k".
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace host {

// Hz; nullopt unless the whole text is a decimal number, then optionally spaces, a k, M or G
// (either case) and "Hz" (any case).
std::optional<double> parse_rate_hz(std::string_view text);

// Hz, rounded; nullopt unless the whole text is a decimal number, then optionally spaces, a
// k, M or G (either case) and "Hz" (any case).
std::optional<std::uint64_t> parse_sigrok_rate(std::string_view text);

}  // namespace host
