/*
 * Makes an access token, reads one from a file and compares two. Failure is an empty string from
 * the generator but nullopt from the reader. The comparison never accepts an empty expected token,
 * so a failed generation matches nothing.
 */
#include "host/serve/access_token.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace host {

namespace {

constexpr std::size_t kShortestToken = 16;

// Accepts 0x21 to 0x7E. Bytes from 0x80 up fail one bound or the other, whether char is signed or
// not.
bool token_character(char c) {
    return c > ' ' && c < 0x7F;
}

}  // namespace

std::string generate_access_token() {
    std::array<unsigned char, 16> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        // The call may deliver fewer bytes than asked or be interrupted by a signal, so the loop
        // goes on from what is already filled.
        const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return {};
        }
        filled += static_cast<std::size_t>(got);
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string token;
    for (const unsigned char byte : bytes) {
        // High half first: the byte 0xA7 becomes "a7".
        token += kDigits[byte >> 4];
        token += kDigits[byte & 0x0F];
    }
    return token;
}

std::optional<std::string> read_access_token(const std::string& path, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::string line;
    std::getline(in, line);
    const std::size_t first = line.find_first_not_of(" \t\r");
    const std::size_t last = line.find_last_not_of(" \t\r");
    const std::string token =
        first == std::string::npos ? std::string() : line.substr(first, last - first + 1);
    // Measured after trimming. An empty file or a blank first line gives an empty token and is
    // refused here too.
    if (token.size() < kShortestToken) {
        *error = path + ": the token on the first line is shorter than 16 characters";
        return std::nullopt;
    }
    for (const char c : token) {
        if (!token_character(c)) {
            *error = path + ": the token holds a space or a character that is not ASCII";
            return std::nullopt;
        }
    }
    return token;
}

bool tokens_equal(std::string_view expected, std::string_view given) {
    // Every byte of `given` is looked at, against the expected byte at the same place (or 0 past
    // its end), so that neither the first difference nor the length shortens the loop.
    unsigned difference = expected.size() == given.size() ? 0U : 1U;
    for (std::size_t i = 0; i < given.size(); ++i) {
        const auto wanted = i < expected.size() ? static_cast<unsigned char>(expected[i]) : 0U;
        // A bit once set stays set. Past the end of `expected` a zero byte in `given` adds no
        // difference, so only the starting value tells "ab" from "ab" followed by a zero byte.
        difference |= wanted ^ static_cast<unsigned char>(given[i]);
    }
    return difference == 0 && !expected.empty();
}

}  // namespace host
