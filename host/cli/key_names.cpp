/*
 * Turns a key's name from a script into the KeyStroke it stands for, either a byte or a PcKey.
 * parse_key tries the forms in a fixed order: a single character, byte names, PC keys, control
 * letters, hexadecimal, then one UTF-8 character. Names are compared in upper case, but characters
 * are taken as written.
 */
#include "host/cli/key_names.h"

#include <array>
#include <cctype>
#include <utility>

#include "host/common/cp932.h"
#include "host/common/words.h"

namespace host {

using machine::text::kPcKeyCount;
using machine::text::PcKey;

namespace {

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

constexpr std::array<std::pair<std::string_view, std::uint8_t>, 5> kByteNames = {{
    {"ESC", 0x1B},
    {"SPACE", 0x20},
    {"CR", 0x0D},
    {"TAB", 0x09},
    {"BS", 0x08},
}};

}  // namespace

std::optional<KeyStroke> parse_key(std::string_view name, std::string* error) {
    auto fail = [&](std::string why) -> std::optional<KeyStroke> {
        if (error != nullptr) {
            *error = std::move(why);
        }
        return std::nullopt;
    };
    if (name.empty()) {
        return fail("empty key name");
    }
    // Comes before the upper-casing, so "a" stays 0x61 and "A" is 0x41. A lone byte from 0x80 up
    // is only part of a UTF-8 character.
    if (name.size() == 1) {
        const auto b = static_cast<std::uint8_t>(name[0]);
        if (b >= 0x80) {
            return fail("not a whole character");
        }
        return KeyStroke{b};
    }
    const std::string u = upper(name);
    for (const auto& [n, b] : kByteNames) {
        if (u == n) {
            return KeyStroke{b};
        }
    }
    // Relies on the PcKey values running from 0 to kPcKeyCount - 1 without gaps.
    for (std::size_t k = 0; k < kPcKeyCount; ++k) {
        if (u == machine::text::key_name(static_cast<PcKey>(k))) {
            return KeyStroke{static_cast<PcKey>(k)};
        }
    }
    // Keeps the low five bits: CTRL-C is 0x43 & 0x1F = 0x03.
    if (u.size() == 6 && u.starts_with("CTRL-") && u[5] >= 'A' && u[5] <= 'Z') {
        return KeyStroke{static_cast<std::uint8_t>(u[5] & 0x1F)};
    }
    if (u.starts_with("0X")) {
        // The length is limited because parse_hex16 reads wider values, and the cast below would
        // cut 0x123 to 0x23.
        if (u.size() < 3 || u.size() > 4) {
            return fail("a byte is written 0xNN with one or two hexadecimal digits: " +
                        std::string(name));
        }
        const std::optional<std::uint16_t> value = parse_hex16(std::string_view(u).substr(2));
        if (!value) {
            return fail("not a hexadecimal byte: " + std::string(name));
        }
        return KeyStroke{static_cast<std::uint8_t>(*value)};
    }
    // One character in UTF-8 that the keyboard sends as one byte (half-width katakana).
    const std::optional<std::string> cp932 = utf8_to_cp932(name);
    // Uses the name as written. A kanji becomes two bytes and is refused, while half-width ｱ
    // becomes the single byte 0xB1.
    if (cp932 && cp932->size() == 1) {
        return KeyStroke{static_cast<std::uint8_t>((*cp932)[0])};
    }
    return fail("unknown key name: " + std::string(name));
}

}  // namespace host
