// Characters of the 8 x 8 font: placement, transparency, the ignored high bytes, the edges, and the
// font's own conventions.
#include <gtest/gtest.h>

#include "support/expected_font.h"

#include "gfx/font8x8.h"
#include "gfx_fixture.h"

namespace gfx_test {
namespace {

using tova::CharRecord;

// Draws characters into the planes and reads back bytes and pixels, on both the GRCG and the plain
// path, then checks the font table on its own. A glyph is eight bytes, top row first, with the
// leftmost column in bit 7, so a row is found at code * 8 + row. Drawing shifts each row over two
// neighbouring plane bytes and sets pixels without erasing any; the edge cases follow from that
// plain byte arithmetic.
class Text : public BothPaths {};

TEST_P(Text, OneAtTheOriginInEveryPlane) {
    gfx_.set_pixel(0, 7, 15);  // a pixel of row 7 stays: the glyph's row 7 is blank
    tova::gfx_draw_char({0, 0, 0x31, 15});
    // At x = 0 there is no shift, so each glyph row appears unchanged in the first byte of its
    // line and the second byte stays empty.
    const std::uint8_t rows[7] = {0x10, 0x30, 0x10, 0x10, 0x10, 0x10, 0x38};
    for (std::size_t k = 0; k < 4; ++k) {
        for (std::uint32_t r = 0; r < 7; ++r) {
            EXPECT_EQ(gfx_.byte(k, r * 80), rows[r]) << k << " " << r;
            EXPECT_EQ(gfx_.byte(k, r * 80 + 1), 0x00);
        }
        EXPECT_EQ(gfx_.byte(k, 560), 0x80) << "offset 560 keeps what it had";
    }
    gfx_.expect_grcg_at_rest();
}

TEST_P(Text, RowsAreSplitOverTwoBytesByTheShift) {
    tova::gfx_draw_char({4, 0, '8', 1});
    // The shift by four turns 0x38 into 0x380, stored as 0x03 and 0x80. In the next row 0x44
    // becomes 0x04 and 0x40.
    EXPECT_EQ(gfx_.byte(0, 0), 0x03);  // row 0x38 >> 4, high byte
    EXPECT_EQ(gfx_.byte(0, 1), 0x80);
    EXPECT_EQ(gfx_.byte(0, 80), 0x04);  // row 0x44
    EXPECT_EQ(gfx_.byte(0, 81), 0x40);
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) {
            const bool ink =
                (tova::font8x8[static_cast<std::size_t>('8' * 8 + r)] & (0x80 >> c)) != 0;
            ASSERT_EQ(gfx_.pixel(4 + c, r), ink ? 1 : 0) << r << "," << c;
        }
    }
}

TEST_P(Text, HighBytesOfCodeAndColourAreIgnored) {
    // Only the low bytes count: 0x0131 draws glyph 0x31 and 0x0F05 draws in colour 5.
    tova::gfx_draw_char({16, 16, 0x0131, 0x0F05});
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) {
            const bool ink =
                (tova::font8x8[static_cast<std::size_t>(0x31 * 8 + r)] & (0x80 >> c)) != 0;
            ASSERT_EQ(gfx_.pixel(16 + c, 16 + r), ink ? 5 : 0);
        }
    }
}

TEST_P(Text, BlankGlyphsAndColourZeroDrawNothing) {
    // These codes have empty glyphs. The three calls after the loop use a glyph with ink, so there
    // it is the colour or the position that must stop the drawing.
    for (const int code : {0x00, 0x20, 0x1F, 0x7F, 0xA0, 0xFF}) {
        tova::gfx_draw_char({8, 8, static_cast<std::uint16_t>(code), 15});
    }
    tova::gfx_draw_char({8, 8, '8', 0});
    tova::gfx_draw_char({640, 8, '8', 15});
    tova::gfx_draw_char({8, 400, '8', 15});
    EXPECT_TRUE(gfx_.all_planes_equal(0x00));
    gfx_.expect_grcg_at_rest();
}

TEST_P(Text, CharactersAreTransparentAndMixColours) {
    tova::gfx_draw_line({0, 103, 639, 103, 1});  // row 3 of the cell below: 0x38 in "8"
    tova::gfx_draw_char({40, 100, '8', 2});
    // Colour bits are combined: the line's 1 and the character's 2 give 3. Row 3 is 0x38, with ink
    // in columns 2 to 4, so column 1 keeps the line's colour.
    EXPECT_EQ(gfx_.pixel(42, 103), 3);  // column 2 of row 3 is ink
    EXPECT_EQ(gfx_.pixel(41, 103), 1);  // background stays
    EXPECT_EQ(gfx_.pixel(41, 101), 2);
}

TEST_P(Text, ACellPastTheRightEdgeContinuesOnTheNextLine) {
    tova::gfx_draw_char({636, 100, 'A', 7});
    const std::uint8_t* glyph = &tova::font8x8['A' * 8];
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) {
            const bool ink = (glyph[r] & (0x80 >> c)) != 0;
            // At x = 636 the first four columns fill the low half of byte 79. The other four spill
            // into the next plane byte, which is the first byte of the line below, hence x = c - 4
            // and y one larger.
            const int x = c < 4 ? 636 + c : c - 4;
            const int y = c < 4 ? 100 + r : 101 + r;
            ASSERT_EQ(gfx_.pixel(x, y), ink ? 7 : 0) << r << "," << c;
        }
    }
}

TEST_P(Text, RowsBelowTheScreenGoIntoHiddenBytesThatTheNextScrollClears) {
    tova::gfx_draw_char({0, 396, '8', 15});
    // Rows 4-7 lie in lines 400-403: plane bytes 32000, 32080, ...
    EXPECT_EQ(gfx_.byte(0, 32000), 0x44);
    EXPECT_EQ(gfx_.byte(2, 32160), 0x38);
    EXPECT_EQ(gfx_.pixel(2, 396), 15);
    tova::gfx_scroll(1);
    for (std::size_t k = 0; k < 4; ++k) {
        for (std::uint32_t offset = 32000; offset < 32768; ++offset) {
            // A scroll by one line clears 32000 to 32079. The glyph rows further down are still
            // hidden and are left out of the check.
            if (offset >= 32080) {
                continue;
            }
            ASSERT_EQ(gfx_.byte(k, offset), 0x00) << offset;
        }
    }
    // The line that the scroll brings in at the bottom shows nothing of the character.
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(gfx_.pixel(x, 399), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Gfx, Text, ::testing::Bool(), path_name);

TEST(Font, DigitsAndTheLetterAAreTheGivenGlyphs) {
    for (std::size_t g = 0; g < 11; ++g) {
        // Indexes 0 to 9 pick the digits from 0x30 upwards, and index 10 picks the letter A.
        const std::size_t code = g < 10 ? 0x30 + g : 0x41;
        const expected::GlyphRows& rows = g < 10 ? expected::kDigitGlyphs[g] : expected::kLetterA;
        for (std::size_t r = 0; r < 8; ++r) {
            EXPECT_EQ(tova::font8x8[code * 8 + r], rows[r]) << code << " row " << r;
        }
    }
}

TEST(Font, CoverageAndCellConventions) {
    const auto glyph_is_blank = [](std::size_t code) {
        for (std::size_t r = 0; r < 8; ++r) {
            if (tova::font8x8[code * 8 + r] != 0) {
                return false;
            }
        }
        return true;
    };
    for (std::size_t code = 0; code < 256; ++code) {
        // The comparison works both ways: these codes must be empty, and every other code, graphic
        // blocks included, must have some ink.
        const bool blank_range = code <= 0x20 || code == 0x7F || code == 0xA0 || code == 0xFF;
        EXPECT_EQ(glyph_is_blank(code), blank_range) << std::hex << code;
        const bool text = (code >= 0x21 && code <= 0x7E) || (code >= 0xA1 && code <= 0xDF);
        if (!text) {
            continue;
        }
        EXPECT_EQ(tova::font8x8[code * 8 + 7], 0) << std::hex << code << ": row 7 is blank";
        // Mask 0x83 keeps columns 0, 6 and 7 free, so text glyphs fit in columns 1 to 5 and
        // neighbours do not touch. For the tilde, 0x81 leaves column 6 open.
        const std::uint8_t outside = code == 0x7E ? 0x81 : 0x83;  // the tilde reaches column 6
        for (std::size_t r = 0; r < 8; ++r) {
            EXPECT_EQ(tova::font8x8[code * 8 + r] & outside, 0) << std::hex << code << " row " << r;
        }
    }
    // Distinct pictures for every letter, digit, punctuation mark and katakana but the long vowel
    // mark, which looks like the minus sign.
    for (std::size_t a = 0x21; a <= 0xDF; ++a) {
        // Starting at a + 1 compares each pair once with the smaller code first, so the exception
        // needs to be listed in one order only.
        for (std::size_t b = a + 1; b <= 0xDF; ++b) {
            if (glyph_is_blank(a) || glyph_is_blank(b) || (a == 0x2D && b == 0xB0)) {
                continue;
            }
            bool same = true;
            for (std::size_t r = 0; r < 8; ++r) {
                same = same && tova::font8x8[a * 8 + r] == tova::font8x8[b * 8 + r];
            }
            EXPECT_FALSE(same) << std::hex << a << " and " << b;
        }
    }
}

TEST(Font, BlocksBarsAndStripes) {
    for (std::size_t n = 0; n < 8; ++n) {
        for (std::size_t r = 0; r < 8; ++r) {
            // Code 0x80 + n fills n + 1 rows from the bottom: n = 0 inks row 7 alone, n = 7 the
            // whole cell.
            EXPECT_EQ(tova::font8x8[(0x80 + n) * 8 + r], r >= 7 - n ? 0xFF : 0x00) << n;
        }
    }
    // The bars grow rightwards from column 1 and leave column 0 empty, even at 0x7F. All eight
    // rows of a cell are alike.
    const std::uint8_t bars[7] = {0x40, 0x60, 0x70, 0x78, 0x7C, 0x7E, 0x7F};
    for (std::size_t n = 0; n < 7; ++n) {
        for (std::size_t r = 0; r < 8; ++r) {
            EXPECT_EQ(tova::font8x8[(0x88 + n) * 8 + r], bars[n]);
        }
    }
    for (std::size_t r = 0; r < 8; ++r) {
        // 0x55 inks the odd columns in every row, which gives upright stripes.
        EXPECT_EQ(tova::font8x8[0xFE * 8 + r], 0x55);
    }
}

}  // namespace
}  // namespace gfx_test
