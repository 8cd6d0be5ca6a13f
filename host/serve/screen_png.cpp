#include "host/serve/screen_png.h"

#include <png.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace host {

namespace {

// The frame as palette indices, or nullopt for more than 256 colours.
struct Indexed {
    std::vector<std::uint32_t> colours;
    std::vector<std::uint8_t> indices;
};

std::optional<Indexed> index_colours(const std::vector<std::uint32_t>& pixels) {
    Indexed out;
    if (pixels.empty()) {
        return out;
    }
    out.indices.resize(pixels.size());
    // Runs of one colour are the rule on this screen: the last colour seen is checked first.
    std::uint32_t last_colour = pixels[0];
    std::uint8_t last_index = 0;
    out.colours.push_back(last_colour);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const std::uint32_t colour = pixels[i];
        if (colour != last_colour) {
            std::size_t k = 0;
            while (k < out.colours.size() && out.colours[k] != colour) {
                ++k;
            }
            if (k == out.colours.size()) {
                if (k == 256) {
                    return std::nullopt;
                }
                out.colours.push_back(colour);
            }
            last_colour = colour;
            last_index = static_cast<std::uint8_t>(k);
        }
        out.indices[i] = last_index;
    }
    return out;
}

void append_bytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), length);
}

void no_flush(png_structp /*png*/) {}

}  // namespace

std::vector<std::uint32_t> cut_rect(const machine::Frame& frame, const machine::FrameRect& rect) {
    std::vector<std::uint32_t> pixels;
    pixels.reserve(static_cast<std::size_t>(rect.width) * static_cast<std::size_t>(rect.height));
    for (int y = rect.y; y < rect.y + rect.height; ++y) {
        const std::uint32_t* row = frame.row(y);
        pixels.insert(pixels.end(), row + rect.x, row + rect.x + rect.width);
    }
    return pixels;
}

std::string encode_png(const std::vector<std::uint32_t>& pixels, int width, int height) {
    // Everything with a destructor is made before libpng's setjmp, which a failure returns to.
    const std::optional<Indexed> indexed = index_colours(pixels);
    std::array<png_color, 256> palette{};
    std::vector<png_byte> rgb;
    if (indexed) {
        for (std::size_t k = 0; k < indexed->colours.size(); ++k) {
            const std::uint32_t c = indexed->colours[k];
            palette[k] = png_color{static_cast<png_byte>(c >> 16), static_cast<png_byte>(c >> 8),
                                   static_cast<png_byte>(c)};
        }
    } else {
        rgb.resize(pixels.size() * 3);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            const std::uint32_t c = pixels[i];
            rgb[i * 3] = static_cast<png_byte>(c >> 16);
            rgb[i * 3 + 1] = static_cast<png_byte>(c >> 8);
            rgb[i * 3 + 2] = static_cast<png_byte>(c);
        }
    }
    std::string out;

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) {
        return {};
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, append_bytes, no_flush);
    png_set_compression_level(png, Z_BEST_SPEED);
    // zlib's smaller hash and buffers: the same bytes for these pictures, and a quarter of the
    // memory to allocate and clear for each (zlib's default, with the output reserved ahead,
    // had the heap grown and trimmed again for every picture: a third of its cost).
    png_set_compression_mem_level(png, 5);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    const int colour_type = indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB;
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    if (indexed) {
        png_set_PLTE(png, info, palette.data(), static_cast<int>(indexed->colours.size()));
    }
    png_write_info(png, info);
    const png_byte* rows = indexed ? indexed->indices.data() : rgb.data();
    const std::size_t stride = static_cast<std::size_t>(width) * (indexed ? 1 : 3);
    for (int y = 0; y < height; ++y) {
        png_write_row(png, rows + static_cast<std::size_t>(y) * stride);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

}  // namespace host
