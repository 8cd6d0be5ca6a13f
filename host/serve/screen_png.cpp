#include "host/serve/screen_png.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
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

void append_u32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += static_cast<char>(value >> shift);
    }
}

// A chunk: its length, type and data, and the CRC of type and data.
void append_chunk(std::string& out, const char (&type)[5], std::string_view data) {
    append_u32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t typed = out.size();
    out.append(type, 4);
    out.append(data);
    const auto* bytes = reinterpret_cast<const Bytef*>(out.data() + typed);
    append_u32(out,
               static_cast<std::uint32_t>(crc32(0, bytes, static_cast<uInt>(out.size() - typed))));
}

// The rows deflated as PNG's image data has them, each after its filter byte (none): gathered
// into batches of about 32 KiB, so that deflate is called a few times a picture and nothing large
// is allocated. zlib's fastest level, with a window no larger than the picture and the smaller
// hash and buffers: the same bytes for these pictures, and a fraction of the memory to allocate
// and clear for each.
std::optional<std::string> deflated_rows(const std::uint8_t* rows, std::size_t stride, int height) {
    constexpr std::size_t kBatch = 32 * 1024;
    const std::size_t total = (stride + 1) * static_cast<std::size_t>(height);
    int window_bits = 9;
    while (window_bits < 15 && (std::size_t{1} << window_bits) < total) {
        ++window_bits;
    }
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, window_bits, 5, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
        return std::nullopt;
    }
    std::string out;
    std::string batch;
    batch.reserve(std::min(total, kBatch + stride + 1));
    std::array<char, 16 * 1024> buffer{};
    int result = Z_OK;
    for (int y = 0; y < height && result == Z_OK; ++y) {
        batch += '\0';
        batch.append(reinterpret_cast<const char*>(rows) + static_cast<std::size_t>(y) * stride,
                     stride);
        const bool last = y + 1 == height;
        if (batch.size() < kBatch && !last) {
            continue;
        }
        stream.next_in = reinterpret_cast<Bytef*>(batch.data());
        stream.avail_in = static_cast<uInt>(batch.size());
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
            stream.avail_out = static_cast<uInt>(buffer.size());
            result = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            out.append(buffer.data(), buffer.size() - stream.avail_out);
        } while (stream.avail_out == 0 && (result == Z_OK || result == Z_BUF_ERROR));
        batch.clear();
    }
    deflateEnd(&stream);
    return result == Z_STREAM_END ? std::optional(std::move(out)) : std::nullopt;
}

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

// Written with zlib in one deflate of all the rows: libpng deflates row by row, and for the
// screen's parts (tall strips of a few bytes a row) those calls were most of the cost.
std::string encode_png(const std::vector<std::uint32_t>& pixels, int width, int height) {
    const std::optional<Indexed> indexed = index_colours(pixels);
    std::string palette;
    std::vector<std::uint8_t> rgb;
    if (indexed) {
        for (const std::uint32_t c : indexed->colours) {
            palette +=
                {static_cast<char>(c >> 16), static_cast<char>(c >> 8), static_cast<char>(c)};
        }
    } else {
        rgb.resize(pixels.size() * 3);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            const std::uint32_t c = pixels[i];
            rgb[i * 3] = static_cast<std::uint8_t>(c >> 16);
            rgb[i * 3 + 1] = static_cast<std::uint8_t>(c >> 8);
            rgb[i * 3 + 2] = static_cast<std::uint8_t>(c);
        }
    }
    const std::uint8_t* rows = indexed ? indexed->indices.data() : rgb.data();
    const std::size_t stride = static_cast<std::size_t>(width) * (indexed ? 1 : 3);
    const std::optional<std::string> data = deflated_rows(rows, stride, height);
    if (!data) {
        return {};
    }
    std::string header;
    append_u32(header, static_cast<std::uint32_t>(width));
    append_u32(header, static_cast<std::uint32_t>(height));
    constexpr char kPalette = 3;
    constexpr char kRgb = 2;
    // 8 bits a sample; deflate, adaptive filters (each row's byte says none), no interlace.
    header += {8, indexed ? kPalette : kRgb, 0, 0, 0};

    std::string out = "\x89PNG\r\n\x1a\n";
    out.reserve(out.size() + 64 + palette.size() + data->size());
    append_chunk(out, "IHDR", header);
    if (indexed) {
        append_chunk(out, "PLTE", palette);
    }
    append_chunk(out, "IDAT", *data);
    append_chunk(out, "IEND", "");
    return out;
}

}  // namespace host
