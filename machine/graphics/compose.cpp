#include "machine/graphics/compose.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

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

void compose_bytes(const GraphicPlanes& planes, const PixelPairs& pairs, std::uint32_t offset,
                   int count, std::uint32_t* out) {
    for (int x = 0; x < count; ++x) {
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

#if defined(__x86_64__) && defined(__GNUC__)
#define PC98_COMPOSE_AVX2 1
// Eight pixels of one offset at once: each lane takes its pixel's bit of the four planes, a
// multiplication gathers them into the colour number, and two lane permutations of the palette
// give the colours.
__attribute__((target("avx2"))) void compose_bytes_avx2(const GraphicPlanes& planes,
                                                        const PixelPairs& pairs,
                                                        std::uint32_t offset, int count,
                                                        std::uint32_t* out) {
    const std::uint32_t* palette = pairs.colours().data();
    const __m256i low_colours = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(palette));
    const __m256i high_colours = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(palette + 8));
    const __m256i pixel_bit = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    const __m256i plane_bits = _mm256_set1_epi32(0x01010101);
    // Bit k of byte k times 2^(24 - 7k) lands at bit 24 + k; every other product falls below
    // bit 20 or above bit 31.
    const __m256i gather = _mm256_set1_epi32(0x01020408);
#pragma GCC unroll 4
    for (int x = 0; x < count; ++x) {
        const auto quad = static_cast<int>(planes.quad(offset & GraphicPlanes::kOffsetMask));
        const __m256i bits =
            _mm256_and_si256(_mm256_srlv_epi32(_mm256_set1_epi32(quad), pixel_bit), plane_bits);
        const __m256i colour = _mm256_srli_epi32(_mm256_mullo_epi32(bits, gather), 24);
        const __m256 low = _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(low_colours, colour));
        const __m256 high = _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(high_colours, colour));
        const __m256 upper_half = _mm256_castsi256_ps(_mm256_slli_epi32(colour, 28));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                            _mm256_castps_si256(_mm256_blendv_ps(low, high, upper_half)));
        out += 8;
        ++offset;
    }
}

bool has_avx2() {
    static const bool present = __builtin_cpu_supports("avx2") != 0;
    return present;
}
#endif

}  // namespace

PixelPairs::PixelPairs(const Palette& palette) {
    for (unsigned pair = 0; pair < 256; ++pair) {
        const std::uint64_t left = palette.rgb(pair & 0x0F);
        const std::uint64_t right = palette.rgb(pair >> 4);
        rgb_[pair] = left | (right << 32);
    }
    for (std::size_t i = 0; i < colours_.size(); ++i) {
        colours_[i] = palette.rgb(i);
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
#ifdef PC98_COMPOSE_AVX2
    if (has_avx2()) {
        compose_bytes_avx2(planes, pairs, offset, end_byte - first_byte, out);
        return;
    }
#endif
    compose_bytes(planes, pairs, offset, end_byte - first_byte, out);
}

// The picture is always the 400-line one: the 200-line modes of the CRT BIOS are recorded but not
// shown differently, and there is one page of planes (the display and access page ports are not
// decoded), which is all the programs use.
void compose_graphics(const Machine& machine, Frame& frame) {
    const Graphics& graphics = machine.graphics();
    if (!graphics.display_enabled()) {
        std::ranges::fill(frame.pixels(), 0U);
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
