#include "machine/text/unifont.h"

#include <charconv>
#include <fstream>
#include <vector>

namespace machine::text {

namespace {

constexpr std::size_t kPlaneSize = 0x10000;

using Font = std::vector<Glyph>;

int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Lines "XXXX:" followed by 32 (8 x 16) or 64 (16 x 16) hexadecimal digits; the basic plane only.
Font load(const std::string& path) {
    Font font(kPlaneSize);
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos || colon > 6) {
            continue;
        }
        unsigned long code = 0;
        const auto [end, error] = std::from_chars(line.data(), line.data() + colon, code, 16);
        const std::size_t digits = line.size() - colon - 1;
        if (error != std::errc{} || end != line.data() + colon || code >= kPlaneSize ||
            (digits != 32 && digits != 64)) {
            continue;
        }
        Glyph g;
        g.width = digits == 32 ? 8 : 16;
        const std::size_t per_row = digits / 16;
        bool ok = true;
        for (std::size_t r = 0; r < 16 && ok; ++r) {
            unsigned value = 0;
            for (std::size_t d = 0; d < per_row; ++d) {
                const int v = hex_value(line[colon + 1 + r * per_row + d]);
                if (v < 0) {
                    ok = false;
                    break;
                }
                value = value << 4 | static_cast<unsigned>(v);
            }
            g.rows[r] = static_cast<std::uint16_t>(g.width == 8 ? value << 8 : value);
        }
        if (ok) {
            font[code] = g;
        }
    }
    return font;
}

const Font& base_font() {
    static const Font font = load(unifont_directory() + "/unifont.hex");
    return font;
}

const Font& japanese_font() {
    static const Font font = load(unifont_directory() + "/unifont_jp.hex");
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
    return base_font()[c];
}

const Glyph& full_width_glyph(char32_t c) {
    if (c >= kPlaneSize) {
        return kNoGlyph;
    }
    const Glyph& jp = japanese_font()[c];
    if (jp.width != 0) {
        return jp;
    }
    return base_font()[c];
}

}  // namespace machine::text
