// The picture of a PR-201 printout: image densities, line pitch, page feed, broken streams.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <png.h>

#include "host/outputs/png.h"
#include "machine/printer/pr201_render.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Keeps the string's whole length, but a std::string built from a literal stops at the first zero
// byte, which is why image data holding zeros is written as Bytes{...} and not passed through
// here.
Bytes text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// The left operand is taken by value, so a chain of + grows one buffer from left to right and
// leaves the named pieces unchanged.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

constexpr std::uint8_t kEsc = 0x1B;

// Paper is 255 and any other shade counts as ink. The tests pair this total with single pixel
// checks: the pixels prove that the dots are in place, the total that nothing else was drawn.
int inked_count(const machine::PrintoutImage& image) {
    int count = 0;
    for (std::uint8_t v : image.grey) {
        count += v != 255 ? 1 : 0;
    }
    return count;
}

TEST(Pr201Render, BlankStreamIsOneEmptyPage) {
    const machine::PrintoutImage image = machine::render_printout({});
    EXPECT_EQ(image.width, machine::kPrintoutPageWidth);
    EXPECT_EQ(image.height, machine::kPrintoutPageHeight);
    EXPECT_EQ(inked_count(image), 0);
}

// The four digits after J count columns of three bytes each, so J0002 is followed by six data
// bytes. Bit 0 is the upper dot of a byte: 0x80 in the third byte is dot 2 * 8 + 7 = 23.
TEST(Pr201Render, TwentyFourDotColumnsAreOnePixelPerDot) {
    // Column 0: top dot of byte 0; column 1: bottom dot of byte 2 (row 23).
    const Bytes stream = Bytes{kEsc} + text("T18") + Bytes{kEsc} + text("J0002") +
                         Bytes{0x01, 0x00, 0x00} + Bytes{0x00, 0x00, 0x80} + text("\r\n") +
                         Bytes{kEsc} + text("J0001") + Bytes{0x01, 0x00, 0x00};
    const machine::PrintoutImage image = machine::render_printout(stream);
    EXPECT_TRUE(image.inked(0, 0));
    EXPECT_TRUE(image.inked(1, 23));
    // The second band starts 18/120 inch = 24 pixels down.
    EXPECT_TRUE(image.inked(0, 24));
    EXPECT_EQ(inked_count(image), 3);
}

// Here a column is a single byte. With 160 pixels to the inch a dot is 160 / 60 = 8/3 pixels high,
// so the rows checked are those on either side of a rounded edge. 0x81 sets only dots 0 and 7.
TEST(Pr201Render, EightDotDotsStandOneSixtiethInchApart) {
    const Bytes stream = Bytes{kEsc} + text("T16") + Bytes{kEsc} + text("S0001") + Bytes{0x81} +
                         text("\r\n") + Bytes{kEsc} + text("S0001") + Bytes{0x01};
    const machine::PrintoutImage image = machine::render_printout(stream);
    // Dot 0 covers rows 0..2 (8/3 pixels rounded), dot 7 starts at 7 * 8/3 = 18.67 -> row 19.
    EXPECT_TRUE(image.inked(0, 0));
    EXPECT_TRUE(image.inked(0, 2));
    EXPECT_FALSE(image.inked(0, 3));
    EXPECT_TRUE(image.inked(0, 19));
    EXPECT_FALSE(image.inked(0, 18));
    // The next band 16/120 inch (21.33 pixels) lower.
    EXPECT_TRUE(image.inked(0, 21));
    // A dot is stretched downwards only: one column of data stays one pixel wide.
    EXPECT_FALSE(image.inked(1, 0));
}

// The first feed leaves a blank page that still counts, and the dot lands at the top of the
// second. The last feed has no ink after it and must not add a third page.
TEST(Pr201Render, FormFeedStartsTheNextPage) {
    const Bytes stream =
        Bytes{0x0C} + Bytes{kEsc} + text("J0001") + Bytes{0x01, 0x00, 0x00} + Bytes{0x0C};
    const machine::PrintoutImage image = machine::render_printout(stream);
    EXPECT_EQ(image.height, 2 * machine::kPrintoutPageHeight);
    EXPECT_TRUE(image.inked(0, machine::kPrintoutPageHeight));
    EXPECT_EQ(inked_count(image), 1);
}

// A short capture of form feeds would ask for gigabytes of paper: the picture stops at the last
// page drawn, ink on the pages before it kept.
TEST(Pr201Render, PaperEndsAfterTheLastPageDrawn) {
    const Bytes dot = Bytes{kEsc} + text("J0001") + Bytes{0x01, 0x00, 0x00};
    // The parentheses matter: Bytes(n, 0x0C) is n form feeds, while braces would give a list of
    // two bytes. The second dot falls on the last page allowed. The third lies 2000 feeds further
    // on and is lost, so the count below is 2.
    const Bytes stream =
        dot + Bytes(machine::kPrintoutMaxPages - 1, 0x0C) + dot + Bytes(2000, 0x0C) + dot;
    const machine::PrintoutImage image = machine::render_printout(stream);
    EXPECT_EQ(image.height, machine::kPrintoutMaxPages * machine::kPrintoutPageHeight);
    EXPECT_TRUE(image.inked(0, 0));
    EXPECT_TRUE(image.inked(0, (machine::kPrintoutMaxPages - 1) * machine::kPrintoutPageHeight));
    EXPECT_EQ(inked_count(image), 2);
}

TEST(Pr201Render, ModeCommandsAndTextLeaveNoMark) {
    // Each of these commands ends at its letter, so "AB" is text. Had the last one taken the A as
    // an argument, the head would have moved only 16 pixels.
    const Bytes stream = Bytes{kEsc, 'D', kEsc, 'M', kEsc, 'A'} + text("AB") + Bytes{kEsc} +
                         text("J0001") + Bytes{0x01, 0, 0};
    const machine::PrintoutImage image = machine::render_printout(stream);
    // Two characters of 1/10 inch moved the head 32 pixels.
    EXPECT_TRUE(image.inked(32, 0));
    EXPECT_EQ(inked_count(image), 1);
}

// The streams end after a bare ESC, inside the digits and inside the image data (J0640 announces
// 1920 bytes, two follow); the last has a letter among its digits. Only the page width is checked,
// so what is drawn from such a stream is left open.
TEST(Pr201Render, BrokenStreamsDoNotReadPastTheirEnd) {
    for (const Bytes& stream :
         {Bytes{kEsc}, Bytes{kEsc, 'T', '1'}, Bytes{kEsc, 'J', '0', '6'},
          Bytes{kEsc} + text("J0640") + Bytes{0xFF, 0xFF},
          Bytes{kEsc} + text("S9999") + Bytes{0x01}, Bytes{kEsc} + text("SX001")}) {
        const machine::PrintoutImage image = machine::render_printout(stream);
        EXPECT_EQ(image.width, machine::kPrintoutPageWidth);
    }
}

TEST(Pr201Render, ImagesBeyondThePaperEdgeAreCut) {
    Bytes stream = Bytes{kEsc} + text("J1300");
    // resize fills only the new bytes, so the command in front stays intact and 3900 data bytes
    // follow it.
    stream.resize(stream.size() + 1300 * 3, 0x01);
    const machine::PrintoutImage image = machine::render_printout(stream);
    // Each column sets rows 0, 8 and 16; only the first 1280 columns reach the paper.
    EXPECT_EQ(inked_count(image), 3 * machine::kPrintoutPageWidth);
}

TEST(Pr201Render, WritesAGreyPng) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / "pc98-pr201-render-test.png";
    std::filesystem::remove(path);  // an output replaces nothing unasked
    const Bytes stream = Bytes{kEsc} + text("J0001") + Bytes{0x01, 0, 0};
    std::string error;
    ASSERT_TRUE(host::write_printout_png(stream, path.string(), &error)) << error;
    png_image png{};
    // libpng refuses an image whose version is not set before the read begins.
    png.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&png, path.string().c_str()), 0);
    // Must come before PNG_IMAGE_SIZE, which works out the buffer from the format: grey is one
    // byte a pixel, so pixels[1] is the second pixel of the top row.
    png.format = PNG_FORMAT_GRAY;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(png));
    ASSERT_NE(png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr), 0);
    EXPECT_EQ(png.width, static_cast<png_uint_32>(machine::kPrintoutPageWidth));
    EXPECT_EQ(pixels[0], 0);
    EXPECT_EQ(pixels[1], 255);

    EXPECT_FALSE(host::write_printout_png(stream, "/nonexistent-dir/x.png", &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
