// Shift-JIS (code page 932) as the console and the text VRAM see it: lead and trail bytes, the
// conversion between a Shift-JIS pair and the JIS code that the text VRAM holds, and the decode to
// Unicode for glyphs and text dumps (glibc iconv, CP932).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace machine::sjis {

// The first byte of a double-byte character.
constexpr bool is_lead(std::uint8_t b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
// The second byte of a double-byte character.
constexpr bool is_trail(std::uint8_t b) {
    return b >= 0x40 && b <= 0xFC && b != 0x7F;
}
// Half-width katakana and its punctuation, one byte, one cell.
constexpr bool is_half_width_kana(std::uint8_t b) {
    return b >= 0xA1 && b <= 0xDF;
}

struct JisCode {
    std::uint8_t first = 0;   // row byte, 0x21.. (beyond 0x7E for the user-defined lead bytes)
    std::uint8_t second = 0;  // 0x21..0x7E
    friend bool operator==(const JisCode&, const JisCode&) = default;
};

constexpr JisCode to_jis(std::uint8_t lead, std::uint8_t trail) {
    const int base = lead < 0xA0 ? 0x70 : 0xB0;
    const int pair = (lead - base) * 2;
    if (trail < 0x9F) {
        return JisCode{static_cast<std::uint8_t>(pair - 1),
                       static_cast<std::uint8_t>(trail - (trail < 0x7F ? 0x1F : 0x20))};
    }
    return JisCode{static_cast<std::uint8_t>(pair), static_cast<std::uint8_t>(trail - 0x7E)};
}

struct SjisPair {
    std::uint8_t lead = 0;
    std::uint8_t trail = 0;
    friend bool operator==(const SjisPair&, const SjisPair&) = default;
};

constexpr SjisPair from_jis(JisCode jis) {
    const int lead = ((jis.first + 1) >> 1) + (jis.first <= 0x5E ? 0x70 : 0xB0);
    int trail = 0;
    if ((jis.first & 1) != 0) {
        trail = jis.second + (jis.second < 0x60 ? 0x1F : 0x20);
    } else {
        trail = jis.second + 0x7E;
    }
    return SjisPair{static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail)};
}

// The Unicode character of a double-byte pair; nullopt when CP932 has none there.
std::optional<char32_t> decode_pair(std::uint8_t lead, std::uint8_t trail);
// The Unicode character of a single byte shown in one cell: ASCII 0x20..0x7E, half-width katakana
// 0xA1..0xDF as U+FF61..U+FF9F; nullopt for every other byte. 0x5C reads as the backslash, as
// code page 932 has it (the PC-98's own character ROM draws a yen sign there).
std::optional<char32_t> decode_single(std::uint8_t byte);

void append_utf8(std::string& out, char32_t c);

// The CP932 bytes of UTF-8 text; nullopt when the text is not valid UTF-8 or has a character that
// CP932 lacks.
std::optional<std::string> utf8_to_cp932(std::string_view utf8);

}  // namespace machine::sjis
