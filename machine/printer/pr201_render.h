// A picture of the paper that a PR-201 class printer makes of a captured byte stream.
//
// A small interpreter of the commands a graphic-screen dump uses: ESC "T" nn (line pitch nn/120
// inch), ESC "A" (1/6 inch), ESC "D" / ESC "M" (character modes: no mark on the paper), ESC "S"
// nnnn (nnnn columns of 8-dot image, one byte each), ESC "J" nnnn (nnnn columns of 24-dot image,
// three bytes each, top byte first), CR, LF and FF. In every image byte bit 0 is the top dot.
//
// The paper is drawn at 160 dots per inch both ways: 8 inches wide (1280 pixels), pages of 11
// inches (1760 pixels) one below the other. A 24-dot image dot is one pixel. An 8-dot image is
// 160 dpi across, and since its eight dots fill a 16/120-inch line they stand 1/60 inch apart
// down the page: each such dot is drawn as a solid 1 x 2.67 pixel cell (rows rounded), so a
// 640 x 400 screen dumped with 8 dots prints 4 inches wide and 6.7 inches tall.
// Printable characters outside an image advance the head by 1/10 inch without a mark.
//
// The host writes the picture as a file (host/outputs/png.h).
#pragma once

#include <cstdint>
#include <vector>

namespace machine {

// 8-bit grey pixels, row by row: 255 paper, 0 ink.
struct PrintoutImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> grey;

    [[nodiscard]] std::uint8_t at(int x, int y) const {
        return grey[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                    static_cast<std::size_t>(x)];
    }
    [[nodiscard]] bool inked(int x, int y) const { return at(x, y) != 255; }
};

inline constexpr int kPrintoutDpi = 160;
inline constexpr int kPrintoutPageWidth = 8 * kPrintoutDpi;
inline constexpr int kPrintoutPageHeight = 11 * kPrintoutDpi;
// The paper drawn at most: ink past it is left out. A few kilobytes of form feeds would otherwise
// ask for gigabytes of blank paper (2.25 MB a page); a screen dump fills less than one page.
inline constexpr int kPrintoutMaxPages = 64;

// The pages the byte stream prints on (at least one, at most kPrintoutMaxPages).
PrintoutImage render_printout(const std::vector<std::uint8_t>& bytes);

}  // namespace machine
