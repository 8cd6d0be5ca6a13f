/*
 * Converts between CP932, Unicode and UTF-8. Whole strings go through convert(), which opens an
 * iconv descriptor for each call; single pairs are looked up by decode_pair() in a table that
 * pair_table() builds on first use, so drawing or dumping text needs no iconv call per character.
 * Single bytes and UTF-8 output are plain arithmetic.
 */
#include "machine/text/shift_jis.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <memory>
#include <vector>

namespace machine::sjis {

namespace {

// Lies above the last Unicode code point, 0x10FFFF, so no decoded character can equal it.
constexpr char32_t kNone = 0xFFFFFFFF;

struct IconvCloser {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};

// Runs one conversion; returns false when iconv rejects any of the input.
bool convert(const char* to, const char* from, std::string_view in, std::string& out) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return false;
    }
    // Takes ownership only after the check for -1, which must not be passed to iconv_close().
    const std::unique_ptr<void, IconvCloser> closer(cd);
    std::string input(in);
    // Four output bytes per input byte leave ample room for UTF-8 to CP932, where text never
    // grows; the extra 16 keep the buffer non-empty for empty input.
    std::vector<char> buffer(input.size() * 4 + 16);
    char* in_ptr = input.data();
    std::size_t in_left = input.size();
    char* out_ptr = buffer.data();
    std::size_t out_left = buffer.size();
    // A failure can come after part of the text was converted; out is still untouched then.
    if (iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) == static_cast<std::size_t>(-1)) {
        return false;
    }
    out.assign(buffer.data(), buffer.size() - out_left);
    return true;
}

// Every lead and trail byte decoded once, the first time a double-byte character is needed.
const std::vector<char32_t>& pair_table() {
    // A static local is initialised once, even with several threads calling. If iconv_open()
    // fails, the table stays all kNone for the rest of the run and every pair decodes to nullopt.
    static const std::vector<char32_t> table = [] {
        std::vector<char32_t> t(0x10000, kNone);
        iconv_t cd = iconv_open("UTF-32LE", "CP932");
        if (cd == reinterpret_cast<iconv_t>(-1)) {
            return t;
        }
        const std::unique_ptr<void, IconvCloser> closer(cd);
        for (int lead = 0x81; lead <= 0xFC; ++lead) {
            if (!is_lead(static_cast<std::uint8_t>(lead))) {
                continue;
            }
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                if (!is_trail(static_cast<std::uint8_t>(trail))) {
                    continue;
                }
                char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                unsigned char out[8] = {};
                char* in_ptr = in;
                std::size_t in_left = 2;
                char* out_ptr = reinterpret_cast<char*>(out);
                std::size_t out_left = sizeof out;
                // Puts the descriptor back in its initial state, so a rejected pair cannot affect
                // the next one.
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
                // Exactly 4 bytes means one UTF-32 code point; any other length leaves the entry
                // at kNone.
                if (iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) !=
                        static_cast<std::size_t>(-1) &&
                    sizeof out - out_left == 4) {
                    t[static_cast<std::size_t>(lead << 8 | trail)] =
                        static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
                }
            }
        }
        return t;
    }();
    return table;
}

}  // namespace

std::optional<char32_t> decode_pair(std::uint8_t lead, std::uint8_t trail) {
    // Two bytes index at most 0xFFFF, so even an invalid pair stays inside the table and finds
    // kNone.
    const char32_t c = pair_table()[static_cast<std::size_t>(lead << 8 | trail)];
    if (c == kNone) {
        return std::nullopt;
    }
    return c;
}

std::optional<char32_t> decode_single(std::uint8_t byte) {
    if (byte >= 0x20 && byte <= 0x7E) {
        return static_cast<char32_t>(byte);
    }
    if (is_half_width_kana(byte)) {
        // 0xB1 becomes 0xFF61 + 0x10 = U+FF71.
        return static_cast<char32_t>(0xFF61 + (byte - 0xA1));
    }
    return std::nullopt;
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // U+3042 gives 0xE3, 0x81, 0x82: the top 4 bits, then two groups of 6.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::optional<std::string> utf8_to_cp932(std::string_view utf8) {
    std::string out;
    if (!convert("CP932", "UTF-8", utf8, out)) {
        return std::nullopt;
    }
    return out;
}

}  // namespace machine::sjis
