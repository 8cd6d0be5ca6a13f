/*
 * Interprets a printer byte stream in one pass and draws its ink as rows of grey pixels. run()
 * feeds bytes to step(), and the escape handlers take their arguments from the same read position,
 * so a handler that took the wrong number of bytes would turn image data into commands. CR, LF, FF
 * and characters only move the head; paper grows by whole pages when a dot needs it, with pages_
 * and the size of paper_ kept in step.
 */
#include "machine/printer/pr201_render.h"

#include <cstdio>

namespace machine {

namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kCr = 0x0D;
constexpr std::uint8_t kLf = 0x0A;
constexpr std::uint8_t kFf = 0x0C;

// Vertical positions are kept in 1/480 inch, the common unit of the 1/120-inch line pitch and the
// 1/160-inch dot; one paper pixel is 3 units.
constexpr int kUnitsPerInch = 480;
constexpr int kUnitsPerPixel = kUnitsPerInch / kPrintoutDpi;
// This is 4 units, so a pitch of 16/120 inch is 64 units or 21 1/3 pixels; rounding waits until
// mark() and does not build up from line to line.
constexpr int kUnitsPer120th = kUnitsPerInch / 120;
constexpr int kPageUnits = 11 * kUnitsPerInch;
constexpr int kCharacterPixels = kPrintoutDpi / 10;

class Pr201 {
  public:
    // Only a reference is kept, so the vector must outlive this object. The page added here gives
    // an empty stream one blank page.
    explicit Pr201(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) { add_page(); }

    PrintoutImage run() {
        while (pos_ < bytes_.size()) {
            step(bytes_[pos_++]);
        }
        PrintoutImage image;
        image.width = kPrintoutPageWidth;
        image.height = pages_ * kPrintoutPageHeight;
        image.grey = std::move(paper_);
        image.grey.resize(
            static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height), 255);
        return image;
    }

  private:
    void step(std::uint8_t byte) {
        switch (byte) {
            case kEsc:
                escape();
                break;
            case kCr:
                x_ = 0;
                break;
            case kLf:
                line_feed();
                break;
            case kFf:
                form_feed();
                break;
            default:
                if (byte >= 0x20) {
                    x_ += kCharacterPixels;
                }
                break;
        }
    }

    void escape() {
        if (pos_ >= bytes_.size()) {
            return;
        }
        const std::uint8_t command = bytes_[pos_++];
        switch (command) {
            case 'T': {
                int pitch = 0;
                if (digits(2, &pitch)) {
                    pitch_units_ = pitch * kUnitsPer120th;
                }
                break;
            }
            case 'A':
                pitch_units_ = 20 * kUnitsPer120th;
                break;
            case 'S': {
                int columns = 0;
                if (digits(4, &columns)) {
                    image(columns, 1);
                }
                break;
            }
            case 'J': {
                int columns = 0;
                if (digits(4, &columns)) {
                    image(columns, 3);
                }
                break;
            }
            default:
                break;  // ESC "D", ESC "M" and the rest leave no mark
        }
    }

    // Takes exactly `count` digits. On failure *value is untouched and the offending byte is left
    // for step() to read as an ordinary one, but digits before it are used up.
    bool digits(int count, int* value) {
        int result = 0;
        for (int i = 0; i < count; ++i) {
            if (pos_ >= bytes_.size() || bytes_[pos_] < '0' || bytes_[pos_] > '9') {
                return false;
            }
            result = result * 10 + (bytes_[pos_++] - '0');
        }
        *value = result;
        return true;
    }

    // `columns` image columns of `bytes_per_column` bytes at the head's position.
    void image(int columns, int bytes_per_column) {
        // 8-dot: eight dots over the 16/120-inch line, 1/60 inch apart; 24-dot: 1/160 inch apart.
        const int dot_units = bytes_per_column == 1 ? kUnitsPerInch / 60 : kUnitsPerPixel;
        for (int c = 0; c < columns; ++c) {
            for (int b = 0; b < bytes_per_column; ++b) {
                if (pos_ >= bytes_.size()) {
                    return;
                }
                const std::uint8_t dots = bytes_[pos_++];
                for (int bit = 0; bit < 8; ++bit) {
                    if ((dots >> bit) & 1) {
                        // Byte 1, bit 2 of a 24-dot column is dot 10, so its top lies 30 units
                        // below the head.
                        const int top = y_units_ + (b * 8 + bit) * dot_units;
                        mark(x_, top, top + dot_units);
                    }
                }
            }
            // Columns past the right edge still use up their bytes, which keeps the stream in
            // step; mark() drops their ink.
            ++x_;
        }
    }

    // Inks the pixels of column x whose rows start within [top, bottom) units.
    void mark(int x, int top_units, int bottom_units) {
        if (x < 0 || x >= kPrintoutPageWidth) {
            return;
        }
        // Both edges round the same way, so neighbouring dots meet without gap or overlap: 8-dot
        // edges at 0, 8, 16 and 24 units become rows 0, 3, 5 and 8, making dots 3, 2 and 3 rows
        // high.
        const int first = (top_units + kUnitsPerPixel / 2) / kUnitsPerPixel;
        int last = (bottom_units + kUnitsPerPixel / 2) / kUnitsPerPixel;
        if (last <= first) {
            last = first + 1;
        }
        for (int row = first; row < last; ++row) {
            const int page = row / kPrintoutPageHeight;
            if (page >= kPrintoutMaxPages) {
                return;
            }
            // A dot further down also adds the blank pages before it; form feeds after the last
            // ink add none.
            while (pages_ <= page) {
                add_page();
            }
            paper_[static_cast<std::size_t>(row) * kPrintoutPageWidth +
                   static_cast<std::size_t>(x)] = 0;
        }
    }

    void add_page() {
        paper_.resize(paper_.size() + static_cast<std::size_t>(kPrintoutPageWidth) *
                                          static_cast<std::size_t>(kPrintoutPageHeight),
                      255);
        ++pages_;
    }

    void line_feed() { y_units_ += pitch_units_; }

    void form_feed() {
        x_ = 0;
        // Moves to the next multiple of 5280 units: 100 becomes 5280, and 5280, already a page
        // top, becomes 10560.
        y_units_ = (y_units_ / kPageUnits + 1) * kPageUnits;
    }

    const std::vector<std::uint8_t>& bytes_;
    std::size_t pos_ = 0;
    int x_ = 0;
    int y_units_ = 0;
    int pitch_units_ = 20 * kUnitsPer120th;  // 1/6 inch at power-on
    int pages_ = 0;
    std::vector<std::uint8_t> paper_;
};

}  // namespace

PrintoutImage render_printout(const std::vector<std::uint8_t>& bytes) {
    Pr201 printer(bytes);
    return printer.run();
}

}  // namespace machine
