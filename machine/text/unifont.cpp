#include "machine/text/unifont.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace machine::text {

namespace {

constexpr std::size_t kPlaneSize = 0x10000;

// Each character's value as a hexadecimal digit, or -1.
constexpr std::array<std::int8_t, 256> kHexDigits = [] {
    std::array<std::int8_t, 256> digits{};
    digits.fill(-1);
    for (int i = 0; i < 10; ++i) {
        digits[static_cast<std::size_t>('0' + i)] = static_cast<std::int8_t>(i);
    }
    for (int i = 0; i < 6; ++i) {
        digits[static_cast<std::size_t>('A' + i)] = static_cast<std::int8_t>(10 + i);
        digits[static_cast<std::size_t>('a' + i)] = static_cast<std::int8_t>(10 + i);
    }
    return digits;
}();

// The glyph of a line's `digits` (32 for 8 x 16, 64 for 16 x 16); none when one is not a digit.
std::optional<Glyph> decode_glyph(std::string_view digits) {
    if (digits.size() != 32 && digits.size() != 64) {
        return std::nullopt;
    }
    Glyph g;
    g.width = digits.size() == 32 ? 8 : 16;
    const std::size_t per_row = digits.size() / 16;
    int bad = 0;
    for (std::size_t r = 0; r < 16; ++r) {
        unsigned value = 0;
        for (std::size_t d = 0; d < per_row; ++d) {
            const int v = kHexDigits[static_cast<unsigned char>(digits[r * per_row + d])];
            bad |= v;
            value = value << 4 | static_cast<unsigned>(v & 0xF);
        }
        g.rows[r] = static_cast<std::uint16_t>(g.width == 8 ? value << 8 : value);
    }
    if (bad < 0) {
        return std::nullopt;
    }
    return g;
}

// A font file's glyphs, decoded a block of characters at a time on first use: the file holds
// the whole basic plane, of which a screen shows a few dozen characters, and decoding all of it
// was most of a window's first frame.
class Font {
  public:
    // Lines "XXXX:" followed by 32 (8 x 16) or 64 (16 x 16) hexadecimal digits; the basic plane
    // only. Each character's line is found here, its digits read when its block is first used.
    explicit Font(const std::string& path) : glyphs_(kPlaneSize), digits_(kPlaneSize) {
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        text_.resize(in ? static_cast<std::size_t>(in.tellg()) : 0);
        in.seekg(0);
        in.read(text_.data(), static_cast<std::streamsize>(text_.size()));
        text_.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
        std::string_view rest(text_);
        while (!rest.empty()) {
            const std::size_t newline = rest.find('\n');
            std::string_view line = rest.substr(0, newline);
            rest.remove_prefix(newline == std::string_view::npos ? rest.size() : newline + 1);
            if (!line.empty() && line.back() == '\r') {
                line.remove_suffix(1);
            }
            const std::size_t colon = line.find(':');
            if (colon == std::string_view::npos || colon > 6) {
                continue;
            }
            unsigned long code = 0;
            const auto [end, error] = std::from_chars(line.data(), line.data() + colon, code, 16);
            const std::size_t digits = line.size() - colon - 1;
            if (error == std::errc{} && end == line.data() + colon && code < kPlaneSize &&
                (digits == 32 || digits == 64)) {
                digits_[code] = line.substr(colon + 1);
            }
        }
    }

    const Glyph& glyph(char32_t c) {
        const std::size_t block = c / kBlockSize;
        std::call_once(decoded_[block], [this, block] {
            for (std::size_t code = block * kBlockSize; code < (block + 1) * kBlockSize; ++code) {
                if (const std::optional<Glyph> g = decode_glyph(digits_[code])) {
                    glyphs_[code] = *g;
                }
            }
        });
        return glyphs_[c];
    }

  private:
    static constexpr std::size_t kBlockSize = 256;

    std::string text_;
    std::vector<Glyph> glyphs_;
    // Each character's digits in the text; empty when the file has none.
    std::vector<std::string_view> digits_;
    std::array<std::once_flag, kPlaneSize / kBlockSize> decoded_;
};

Font& base_font() {
    static Font font(unifont_directory() + "/unifont.hex");
    return font;
}

Font& japanese_font() {
    static Font font(unifont_directory() + "/unifont_jp.hex");
    return font;
}

const Glyph kNoGlyph{};

}  // namespace

std::string unifont_directory() {
    return PC98_UNIFONT_DIR;
}

const Glyph& half_width_glyph(char32_t c) {
    if (c >= kPlaneSize) {
        return kNoGlyph;
    }
    return base_font().glyph(c);
}

const Glyph& full_width_glyph(char32_t c) {
    if (c >= kPlaneSize) {
        return kNoGlyph;
    }
    const Glyph& jp = japanese_font().glyph(c);
    if (jp.width != 0) {
        return jp;
    }
    return base_font().glyph(c);
}

}  // namespace machine::text
