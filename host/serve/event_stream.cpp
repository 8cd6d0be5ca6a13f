/*
 * Builds each server-sent event as text: an event name, one data line and the blank line that ends
 * it. Pictures go through base64_encoded first, since the format carries text and a raw line break
 * would split the data.
 */
#include "host/serve/event_stream.h"

#include <cstdint>

namespace host {

std::string base64_encoded(std::string_view bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Four characters for each started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    const auto byte = [&](std::size_t at) {
        // Without the unsigned char step a byte such as 0x89 could be sign-extended and spoil the
        // bits above it.
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at]));
    };
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t n = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
        out += kAlphabet[n >> 18];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        // The missing bytes count as zero and '=' fills their places: the single byte "M" (77)
        // gives indexes 19 and 16, so "TQ==".
        const std::uint32_t n = byte(i) << 16 | (rest == 2 ? byte(i + 1) << 8 : 0);
        out += kAlphabet[n >> 18];
        out += kAlphabet[(n >> 12) & 63];
        out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string screen_event(std::string_view png) {
    return "event: screen\ndata: data:image/png;base64," + base64_encoded(png) + "\n\n";
}

std::string patch_event(int x, int y, std::string_view png) {
    return "event: patch\ndata: " + std::to_string(x) + " " + std::to_string(y) +
           " data:image/png;base64," + base64_encoded(png) + "\n\n";
}

std::string state_event(std::string_view json) {
    return "event: state\ndata: " + std::string(json) + "\n\n";
}

std::string end_event() {
    return "event: end\ndata: the run has ended\n\n";
}

std::string keep_alive_event() {
    return ": still here\n\n";
}

}  // namespace host
