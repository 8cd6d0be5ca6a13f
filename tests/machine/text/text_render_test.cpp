// The text layer of a frame: Unifont glyphs in the text colours over the graphic picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "machine/machine.h"
#include "machine/text/shift_jis.h"
#include "machine/text/text_render.h"
#include "support/test_machine.h"

namespace machine {
namespace {

// Renders console text into a frame in memory and compares its pixels with glyph bits read
// separately from the font files. The fixture fills the frame with one picture colour, so a pixel
// still holding that colour was left alone by the text layer. A test sends characters or escape
// sequences to the console, or sets a cell directly, then calls render() and looks at pixel column
// * 8, row * 16. Rendering draws over what the frame already holds, so a test that renders
// repeatedly has to refill it in between.
constexpr std::uint32_t kPicture = 0x123456;
constexpr std::uint32_t kWhite = 0xFFFFFF;

using test_support::without_board;

// The glyph's rows from the font file itself: 16 rows of `width` bits, leftmost bit first.
std::vector<std::uint32_t> font_rows(const std::string& file, const char* code, int& width) {
    std::ifstream in(std::string(PC98_UNIFONT_DIR) + "/" + file);
    std::string line;
    // The colon closes the code, so a longer code starting with the same digits does not match.
    // The comparison is by character, so hex letters must have the case used in the file.
    const std::string prefix = std::string(code) + ":";
    while (std::getline(in, line)) {
        if (line.rfind(prefix, 0) == 0) {
            const std::string hex = line.substr(prefix.size());
            // Sixteen rows at four bits a digit: 32 digits make a glyph 8 pixels wide with 2
            // digits per row, 64 digits one 16 pixels wide with 4 per row.
            width = static_cast<int>(hex.size()) / 4;
            const std::size_t per_row = hex.size() / 16;
            std::vector<std::uint32_t> rows;
            for (std::size_t r = 0; r < 16; ++r) {
                rows.push_back(static_cast<std::uint32_t>(
                    std::stoul(hex.substr(r * per_row, per_row), nullptr, 16)));
            }
            return rows;
        }
    }
    // This marks the test as failed but does not stop it. With a width of 0, expect_glyph's inner
    // loop does not run, so it does not index the empty rows.
    ADD_FAILURE() << "no glyph " << code << " in " << file;
    width = 0;
    return {};
}

class TextRender : public ::testing::Test {
  protected:
    TextRender() : machine_(without_board()) {
        machine_.text().output("\x1B[>1h\x1B[>5h");  // no key row, no cursor
        std::ranges::fill(frame_.pixels(), kPicture);
    }
    void render() { render_text_layer(machine_, frame_); }
    // Expects the glyph drawn with its top-left corner at (x0, y0): set bits in `ink`, clear bits
    // showing `paper`.
    void expect_glyph(int x0, int y0, const std::vector<std::uint32_t>& rows, int width,
                      std::uint32_t ink, std::uint32_t paper) {
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < width; ++x) {
                // The leftmost pixel is the highest bit: at width 8, x 0 tests bit 7 and x 7 tests
                // bit 0.
                const bool set = ((rows[static_cast<std::size_t>(y)] >> (width - 1 - x)) & 1) != 0;
                ASSERT_EQ(frame_.at(x0 + x, y0 + y), set ? ink : paper) << "x " << x << " y " << y;
            }
        }
    }
    Machine machine_;
    Frame frame_;
};

TEST_F(TextRender, HalfWidthGlyphInWhiteOverThePicture) {
    // The cursor address is one-based, row before column: row 3, column 5 is cell (2, 4) counted
    // from zero, with its corner at pixel (32, 32).
    machine_.text().output("\x1B[3;5HA");
    render();
    int width = 0;
    const std::vector<std::uint32_t> rows = font_rows("unifont.hex", "0041", width);
    ASSERT_EQ(width, 8);
    expect_glyph(4 * 8, 2 * 16, rows, 8, kWhite, kPicture);
    EXPECT_EQ(frame_.at(5 * 8, 2 * 16 + 8), kPicture);  // the next cell is a blank
}

TEST_F(TextRender, HalfWidthKatakanaGlyph) {
    machine_.text().output("\xB1");  // U+FF71
    render();
    int width = 0;
    const std::vector<std::uint32_t> rows = font_rows("unifont.hex", "FF71", width);
    expect_glyph(0, 0, rows, width, kWhite, kPicture);
}

TEST_F(TextRender, FullWidthGlyphFromTheJapaneseFontOverTwoCells) {
    machine_.text().output(sjis::utf8_to_cp932("漢").value());  // U+6F22
    render();
    int width = 0;
    const std::vector<std::uint32_t> rows = font_rows("unifont_jp.hex", "6F22", width);
    ASSERT_EQ(width, 16);
    expect_glyph(0, 0, rows, 16, kWhite, kPicture);
}

TEST_F(TextRender, AttributesGiveColourReverseUnderlineAndSecret) {
    int width = 0;
    const std::vector<std::uint32_t> rows = font_rows("unifont.hex", "0041", width);
    struct AttributeCase {
        std::uint8_t attribute;
        std::uint32_t ink;
        std::uint32_t paper;
        bool reverse;
        bool underline;
    };
    // In these cases the top three bits pick the colour: 0x80 green, 0x40 red, 0x20 blue, so 0xA1
    // is cyan and 0xC9 yellow. Bit 0x04 reverses, 0x08 underlines and 0x01 makes the character
    // visible.
    for (const AttributeCase c : {AttributeCase{0x41, 0xFF0000, kPicture, false, false},
                                  AttributeCase{0x81, 0x00FF00, kPicture, false, false},
                                  AttributeCase{0x21, 0x0000FF, kPicture, false, false},
                                  AttributeCase{0xA1, 0x00FFFF, kPicture, false, false},
                                  AttributeCase{0xE5, kWhite, kPicture, true, false},
                                  AttributeCase{0xC9, 0xFFFF00, kPicture, false, true}}) {
        machine_.text().output("\x1B*A");
        machine_.text().screen().set_cell(0, 0, text::Cell{'A', c.attribute});
        // Clear glyph bits leave the frame untouched, so without a refill the ink of the previous
        // case would show through.
        std::ranges::fill(frame_.pixels(), kPicture);
        render();
        std::vector<std::uint32_t> expected = rows;
        if (c.underline) {
            expected[15] = 0xFF;
        }
        if (c.reverse) {
            for (std::uint32_t& r : expected) {
                // Reversing swaps ink and picture across the cell's eight pixels: a row of 0x18
                // becomes 0xE7.
                r = ~r & 0xFF;
            }
        }
        SCOPED_TRACE(testing::Message() << "attribute 0x" << std::hex << int{c.attribute});
        expect_glyph(0, 0, expected, 8, c.ink, c.paper);
    }
    // Not visible: nothing drawn.
    machine_.text().screen().set_cell(0, 0, text::Cell{'A', 0xE0});
    std::ranges::fill(frame_.pixels(), kPicture);
    render();
    // Sixteen zero rows make expect_glyph demand the picture colour at each pixel of the cell; the
    // ink argument plays no part.
    expect_glyph(0, 0, std::vector<std::uint32_t>(16, 0), 8, kWhite, kPicture);
}

TEST_F(TextRender, CursorIsALowBlockAtItsCell) {
    // The fixture hid the cursor, so it is shown again first. Row 2, column 3 puts its cell at
    // pixel (16, 16), and the block fills the last two of the 16 lines.
    machine_.text().output("\x1B[>5l\x1B[2;3H");
    render();
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(frame_.at(2 * 8 + x, 16 + y), y >= 14 ? kWhite : kPicture) << x << "," << y;
        }
    }
}

TEST_F(TextRender, KeyRowShowsReverseLabels) {
    machine_.text().output("\x1B[>1l");
    render();
    // F1's box covers columns 4..9 of row 24; its first cell is a reversed blank: all set.
    for (int y = 0; y < 16; ++y) {
        EXPECT_EQ(frame_.at(4 * 8, 24 * 16 + y), kWhite);
    }
    // These two pixels border the box: x 31 is the last of column 3 and x 80 the first of column
    // 10.
    EXPECT_EQ(frame_.at(3 * 8 + 7, 24 * 16 + 8), kPicture);
    EXPECT_EQ(frame_.at(10 * 8, 24 * 16 + 8), kPicture);
}

}  // namespace
}  // namespace machine
