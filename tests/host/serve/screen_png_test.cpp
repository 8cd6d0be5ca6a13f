/*
 * Encodes frames to PNG and decodes them again with libpng, to show that no pixel changes and that
 * the number of colours decides between a palette and plain RGB. The decoder also reports the
 * format stored in the file, which the pixels alone would not reveal.
 */
#include "host/serve/screen_png.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace host {
namespace {

// Decodes with libpng's own reader, to 0xRRGGBB pixels.
std::vector<std::uint32_t> decode(const std::string& bytes, png_uint_32* format_colour_type) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    EXPECT_NE(png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()), 0);
    *format_colour_type = image.format;
    EXPECT_EQ(image.width, 640U);
    EXPECT_EQ(image.height, 400U);
    // Asking for RGB makes libpng expand a palette, so both kinds of file compare alike. The
    // file's own format has to be saved before this overwrites it.
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
    EXPECT_NE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr), 0);
    std::vector<std::uint32_t> pixels(rgb.size() / 3);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] =
            std::uint32_t{rgb[i * 3]} << 16 | std::uint32_t{rgb[i * 3 + 1]} << 8 | rgb[i * 3 + 2];
    }
    return pixels;
}

TEST(ScreenPng, SixteenColoursGoOutWithAPaletteExactly) {
    auto frame = std::make_unique<machine::Frame>();
    for (int y = 0; y < machine::Frame::kHeight; ++y) {
        for (int x = 0; x < machine::Frame::kWidth; ++x) {
            // Columns 40 pixels wide step through 16 greys, and the rows below 200 flip the green
            // byte: 0x111111 becomes 0x11EE11. That makes 32 colours, well within a palette's 256.
            frame->at(x, y) =
                static_cast<std::uint32_t>((x / 40) % 16) * 0x111111U ^ (y > 200 ? 0x00FF00U : 0U);
        }
    }
    const std::string png = encode_screen_png(*frame);
    png_uint_32 format = 0;
    const std::vector<std::uint32_t> pixels = decode(png, &format);
    EXPECT_NE(format & PNG_FORMAT_FLAG_COLORMAP, 0U);
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), frame->pixels().begin()));
}

TEST(ScreenPng, MoreThan256ColoursGoOutAsRgbExactly) {
    auto frame = std::make_unique<machine::Frame>();
    for (std::size_t i = 0; i < frame->pixels().size(); ++i) {
        // The multiplier is odd, so the low 24 bits do not repeat within 2^24 pixels, and each
        // pixel of the frame gets a colour of its own.
        frame->pixels()[i] = static_cast<std::uint32_t>(i * 2654435761U) & 0xFFFFFFU;
    }
    const std::string png = encode_screen_png(*frame);
    png_uint_32 format = 0;
    const std::vector<std::uint32_t> pixels = decode(png, &format);
    EXPECT_EQ(format & PNG_FORMAT_FLAG_COLORMAP, 0U);
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), frame->pixels().begin()));
}

}  // namespace
}  // namespace host
