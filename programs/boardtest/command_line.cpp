#include "boardtest/command_line.h"

#include <array>

#include "platform/platform.h"

namespace boardtest {

namespace {

constexpr std::uint8_t kCr = 0x0D;
constexpr std::size_t kTailMax = 127;

bool is_space(std::uint8_t byte) {
    return byte == ' ' || (byte >= 0x09 && byte <= 0x0D);  // the C locale's isspace
}

int hex_digit(std::uint8_t byte) {
    if (byte >= '0' && byte <= '9') {
        return byte - '0';
    }
    if (byte >= 'a' && byte <= 'f') {
        return byte - 'a' + 10;
    }
    if (byte >= 'A' && byte <= 'F') {
        return byte - 'A' + 10;
    }
    return -1;
}

}  // namespace

HexReading scan_hex(const std::uint8_t* text, std::size_t length) {
    // A CR ends the tail and a NUL ends a C string; neither is part of the word.
    std::size_t end = 0;
    while (end < length && text[end] != kCr && text[end] != '\0') {
        ++end;
    }
    std::size_t at = 0;
    while (at < end && is_space(text[at])) {
        ++at;
    }
    bool negative = false;
    if (at < end && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    // "0x" counts as a prefix only when a digit follows; otherwise the 0 alone is the number.
    if (at + 2 < end && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X') &&
        hex_digit(text[at + 2]) >= 0) {
        at += 2;
    }
    HexReading reading;
    std::uint16_t value = 0;
    for (; at < end && hex_digit(text[at]) >= 0; ++at) {
        value = static_cast<std::uint16_t>((value << 4) | hex_digit(text[at]));
        reading.found = true;
    }
    reading.value = negative ? static_cast<std::uint16_t>(0x10000U - value) : value;
    return reading;
}

HexReading scan_hex_command_tail() {
    const std::uint16_t psp = platform::psp_segment();
    std::size_t length = platform::peek_byte(psp, 0x80);
    if (length > kTailMax) {
        length = kTailMax;
    }
    std::array<std::uint8_t, kTailMax> tail{};
    for (std::size_t i = 0; i < length; ++i) {
        tail[i] = platform::peek_byte(psp, static_cast<std::uint16_t>(0x81 + i));
    }
    return scan_hex(tail.data(), length);
}

}  // namespace boardtest
