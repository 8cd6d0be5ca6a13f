// One cell of the text VRAM: the code word at A000:(row*80+col)*2 and the attribute at
// A200:(row*80+col)*2 (the low byte; the high byte of the attribute word is not used).
//
// Code words:
//   one-cell character   low byte = the character's byte, high byte = 0
//   double-byte, left    low byte = JIS first byte - 0x20, high byte = JIS second byte (0x21..0x7E)
//   double-byte, right   as the left half with bit 7 of the low byte set
// A character is double-byte when the high byte is not 0. This is the PC-98's own layout (the JIS
// code with a right-half marker), so a cell pair can always be turned back into Shift-JIS.
//
// Attribute bits: 0 visible, 1 blink, 2 reverse, 3 underline, 4 vertical line, 5 blue, 6 red,
// 7 green.
#pragma once

#include <cstdint>

#include "machine/text/shift_jis.h"

namespace machine::text {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;
inline constexpr int kFunctionKeyRow = 24;

inline constexpr std::uint8_t kDefaultAttribute = 0xE1;  // white, visible
inline constexpr std::uint8_t kAttrVisible = 0x01;
inline constexpr std::uint8_t kAttrReverse = 0x04;
inline constexpr std::uint8_t kAttrUnderline = 0x08;
inline constexpr std::uint8_t kAttrVerticalLine = 0x10;
inline constexpr std::uint16_t kBlankCode = 0x0020;

struct Cell {
    std::uint16_t code = kBlankCode;
    std::uint8_t attribute = kDefaultAttribute;
    friend bool operator==(const Cell&, const Cell&) = default;
};

// A cell whose drawing leaves the picture under it as it is.
constexpr bool draws_nothing(const Cell& cell) {
    constexpr std::uint8_t kLines = kAttrReverse | kAttrUnderline | kAttrVerticalLine;
    return (cell.attribute & kLines) == 0 &&
           (cell.code == kBlankCode || (cell.attribute & kAttrVisible) == 0);
}

constexpr std::uint32_t cell_offset(int row, int column) {
    return static_cast<std::uint32_t>((row * kColumns + column) * 2);
}

constexpr bool is_double_byte(std::uint16_t code) {
    return (code >> 8) != 0;
}
constexpr bool is_right_half(std::uint16_t code) {
    return is_double_byte(code) && (code & 0x80) != 0;
}
constexpr std::uint16_t left_half(sjis::JisCode jis) {
    return static_cast<std::uint16_t>(((jis.first - 0x20) & 0x7F) | (jis.second << 8));
}
constexpr std::uint16_t right_half(sjis::JisCode jis) {
    return static_cast<std::uint16_t>(left_half(jis) | 0x80);
}
constexpr sjis::JisCode jis_of(std::uint16_t code) {
    return sjis::JisCode{static_cast<std::uint8_t>((code & 0x7F) + 0x20),
                         static_cast<std::uint8_t>(code >> 8)};
}
// The Unicode character a cell code shows; nullopt when it shows nothing known.
inline std::optional<char32_t> character_of(std::uint16_t code) {
    if (!is_double_byte(code)) {
        return sjis::decode_single(static_cast<std::uint8_t>(code));
    }
    const sjis::SjisPair pair = sjis::from_jis(jis_of(code));
    return sjis::decode_pair(pair.lead, pair.trail);
}

}  // namespace machine::text
