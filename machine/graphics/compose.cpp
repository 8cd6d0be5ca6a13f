#include "machine/graphics/compose.h"

#include <array>
#include <cstring>

#include "machine/machine.h"
#include "machine/text/text_render.h"

namespace machine {

namespace {

// Byte b of a plane spread over eight bytes, one per pixel, leftmost pixel in the lowest byte:
// OR-ing the four planes' spreads, each shifted by its plane number, gives eight colour numbers.
constexpr std::array<std::uint64_t, 256> make_spread() {
    std::array<std::uint64_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b) {
        std::uint64_t v = 0;
        for (unsigned bit = 0; bit < 8; ++bit) {
            if ((b & (0x80U >> bit)) != 0) {
                v |= std::uint64_t{1} << (bit * 8);
            }
        }
        table[b] = v;
    }
    return table;
}
constexpr std::array<std::uint64_t, 256> kSpread = make_spread();

constexpr std::uint32_t kBytesPerLine = Frame::kWidth / 8;

}  // namespace

PixelPairs::PixelPairs(const Palette& palette) {
    for (unsigned pair = 0; pair < 256; ++pair) {
        const std::uint64_t left = palette.rgb(pair & 0x0F);
        const std::uint64_t right = palette.rgb(pair >> 4);
        rgb_[pair] = left | (right << 32);
    }
}

void compose_graphics_span(const Graphics& graphics, const PixelPairs& pairs, Frame& frame,
                           int line, int first_byte, int end_byte) {
    const GraphicPlanes& planes = graphics.planes();
    std::uint32_t* out = &frame.at(first_byte * 8, line);
    // The GDC's addresses wrap at the end of the planes.
    std::uint32_t offset = graphics.display_start() +
                           static_cast<std::uint32_t>(line) * kBytesPerLine +
                           static_cast<std::uint32_t>(first_byte);
    for (int x = first_byte; x < end_byte; ++x) {
        const std::uint32_t quad = planes.quad(offset & GraphicPlanes::kOffsetMask);
        std::uint64_t colours = kSpread[quad & 0xFF] | (kSpread[(quad >> 8) & 0xFF] << 1) |
                                (kSpread[(quad >> 16) & 0xFF] << 2) | (kSpread[quad >> 24] << 3);
        // Byte 2j now holds pixel 2j in its low nibble and pixel 2j+1 in its high one.
        colours |= colours >> 4;
        for (unsigned j = 0; j < 4; ++j) {
            const std::uint64_t two = pairs.rgb((colours >> (16 * j)) & 0xFF);
            std::memcpy(out, &two, sizeof two);
            out += 2;
        }
        ++offset;
    }
}

// The picture is always the 400-line one: the 200-line modes of the CRT BIOS are recorded but not
// shown differently, and there is one page of planes (the display and access page ports are not
// decoded), which is all the programs use.
void compose_graphics(const Machine& machine, Frame& frame) {
    const Graphics& graphics = machine.graphics();
    if (!graphics.display_enabled()) {
        frame.pixels.fill(0);
        return;
    }
    const PixelPairs pairs(graphics.palette());
    for (int line = 0; line < Frame::kHeight; ++line) {
        compose_graphics_span(graphics, pairs, frame, line, 0, kBytesPerLine);
    }
}

void compose_frame(const Machine& machine, Frame& frame) {
    compose_graphics(machine, frame);
    render_text_layer(machine, frame);
}

}  // namespace machine
