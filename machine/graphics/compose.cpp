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

}  // namespace

// The picture is always the 400-line one: the 200-line modes of the CRT BIOS are recorded but not
// shown differently, and there is one page of planes (the display and access page ports are not
// decoded), which is all the programs use.
void compose_graphics(const Machine& machine, Frame& frame) {
    const Graphics& graphics = machine.graphics();
    if (!graphics.display_enabled()) {
        frame.pixels.fill(0);
        return;
    }
    std::array<std::uint32_t, 16> rgb{};
    for (std::size_t i = 0; i < rgb.size(); ++i) {
        rgb[i] = graphics.palette().rgb(i);
    }
    const GraphicPlanes& planes = graphics.planes();
    const std::uint8_t* p0 = planes.plane(0).data();
    const std::uint8_t* p1 = planes.plane(1).data();
    const std::uint8_t* p2 = planes.plane(2).data();
    const std::uint8_t* p3 = planes.plane(3).data();
    // The 400 lines from the display start; the GDC's addresses wrap at the end of the planes.
    std::uint32_t offset = graphics.display_start();
    std::uint32_t* out = frame.pixels.data();
    constexpr std::uint32_t kBytes = Frame::kWidth / 8 * Frame::kHeight;
    for (std::uint32_t i = 0; i < kBytes; ++i) {
        const std::uint64_t colours = kSpread[p0[offset]] | (kSpread[p1[offset]] << 1) |
                                      (kSpread[p2[offset]] << 2) | (kSpread[p3[offset]] << 3);
        for (unsigned bit = 0; bit < 8; ++bit) {
            *out++ = rgb[(colours >> (bit * 8)) & 0x0F];
        }
        offset = (offset + 1) & GraphicPlanes::kOffsetMask;
    }
}

void compose_frame(const Machine& machine, Frame& frame) {
    compose_graphics(machine, frame);
    render_text_layer(machine, frame);
}

}  // namespace machine
