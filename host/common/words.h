// The small words the command line and the script share: blanks trimmed, numbers, hexadecimal
// addresses and an input number. Durations are in host/common/duration.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// Puts `message` in `error` (when there is one) and gives false: a parse's one way to say no.
bool fail_with(std::string* error, std::string message);

// Without blanks, tabs and a CR of a CRLF line end at either side.
std::string_view trim(std::string_view text);

// A whole decimal number, all of `text`.
std::optional<std::uint64_t> parse_unsigned(std::string_view text);
// A finite decimal number, all of `text` ("1", "-2.5", "1e3").
std::optional<double> parse_number(std::string_view text);
// The shortest decimal that reads back as `value` ("0.25", "127.5", "8000").
std::string format_number(double value);

// Up to four hexadecimal digits, with or without 0x: "10D0", "0xd0".
std::optional<std::uint16_t> parse_hex16(std::string_view text);
// The board's base address: its four ports reach base + 6, so a base above FFF9 would wrap onto
// port 0000 (the interrupt controller).
std::optional<std::uint16_t> parse_board_base(std::string_view text);
inline constexpr std::string_view kBoardBaseWords = "a hexadecimal base address 0..FFF9";

// The fields of "a:b:c".
std::vector<std::string_view> split_fields(std::string_view text, char separator = ':');

// "N=SOURCE" with N an A/D input 0..7: the input and the source's words, trimmed.
struct InputAssignment {
    int input = 0;
    std::string_view source;
};
std::optional<InputAssignment> parse_input_assignment(std::string_view text);
inline constexpr std::string_view kInputAssignmentWords = "N=SOURCE with N an input 0..7";

}  // namespace host
