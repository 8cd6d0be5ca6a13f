// The hard copy's byte stream against the machine's graphic planes and printer.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "gfx/gfx.h"
#include "hardcopy/hardcopy.h"
#include "machine/machine.h"
#include "platform/platform.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Compares the exact bytes that reach the printer with a stream built by hand. The reference is
// what an empty screen prints, band by band, and tests patch in the few bytes their pixels should
// change, so a stray dot fails as surely as a missing one. Pixels are poked straight into plane
// memory, relative to a display origin where needed. Further cases cover the raw send routines,
// the time a copy takes and a machine without a printer.
constexpr std::uint16_t kPlanes[4] = {platform::kPlane0Segment, platform::kPlane1Segment,
                                      platform::kPlane2Segment, platform::kPlane3Segment};

// One 8-dot band is a 12-byte header, one byte for each of the 640 columns, and CR LF: 654 bytes.
constexpr std::size_t kBand8 = 12 + 640 + 2;
// The 24-dot band needs three bytes per column, 1920 in all, which makes 1934 bytes.
constexpr std::size_t kBand24 = 12 + 1920 + 2;

// The length comes from strlen, so this suits only sequences without a zero byte.
Bytes ascii(const char* s) {
    return Bytes(s, s + std::strlen(s));
}

// What a screen without a set pixel prints.
Bytes blank_stream(bool dots24) {
    Bytes out;
    // 50 bands of 8 rows cover all 400 lines; 16 bands of 24 rows stop after 384.
    const int bands = dots24 ? 16 : 50;
    for (int b = 0; b < bands; ++b) {
        // The literals are split before the D because D is a hexadecimal digit, and the escape
        // \x1B would otherwise swallow it.
        const Bytes header = dots24 ? ascii(
                                          "\x1BT18\x1B"
                                          "D\x1BJ0640")
                                    : ascii(
                                          "\x1BT16\x1B"
                                          "D\x1BS0640");
        out.insert(out.end(), header.begin(), header.end());
        out.insert(out.end(), dots24 ? 1920 : 640, 0);
        out.push_back(0x0D);
        out.push_back(0x0A);
    }
    // These five bytes follow the last band once. With them the totals are 50 * 654 + 5 = 32705
    // and 16 * 1934 + 5 = 30949.
    const Bytes trailer{0x0C, 0x1B, 'A', 0x1B, 'M'};
    out.insert(out.end(), trailer.begin(), trailer.end());
    return out;
}

class HardCopy : public ::testing::Test {
  protected:
    // The program's state is global and outlives a test, so both parts are reset for each fresh
    // machine.
    HardCopy() : machine_(config()), bind_(machine_) {
        tova::reset_gfx_state();
        tova::reset_hard_copy_state();
    }

    static machine::MachineConfig config() {
        machine::MachineConfig c;
        c.board.reset();
        return c;
    }

    // Sets the pixel at plane offset of (x, y) seen from `origin`, in plane `plane`.
    void set_pixel(std::uint16_t x, std::uint16_t y, int plane, std::uint16_t origin = 0) {
        // The mask wraps the offset at the plane's end: with origin 32000, the pixel (639, 399)
        // has offset 63999, which becomes 31231.
        const auto offset = static_cast<std::uint16_t>((y * 80 + x / 8 + origin) & 0x7FFF);
        const std::uint16_t segment = kPlanes[plane];
        const auto bits =
            static_cast<std::uint8_t>(platform::peek_byte(segment, offset) | (0x80 >> (x % 8)));
        platform::poke_byte(segment, offset, bits);
    }

    const Bytes& printed() { return machine_.printer().bytes(); }

    machine::Machine machine_;
    machine::CurrentMachine bind_;
};

TEST_F(HardCopy, BlankScreenSendsEveryHeaderColumnBandEndAndTheTrailer) {
    tova::hard_copy_8dot();
    EXPECT_EQ(printed().size(), 32705U);
    EXPECT_EQ(printed(), blank_stream(false));

    // A second machine starts with an empty printer, so the 24-dot stream can be compared from its
    // first byte.
    machine::Machine second(config());
    machine::CurrentMachine bind(second);
    tova::hard_copy_24dot();
    EXPECT_EQ(second.printer().bytes().size(), 30949U);
    EXPECT_EQ(second.printer().bytes(), blank_stream(true));
}

// A single pixel and the single stream byte it should change.
struct PixelCase {
    const char* name;
    bool dots24;
    std::uint16_t x;
    std::uint16_t y;
    int plane;
    // Where the dot lands: index into the stream and the bit; index < 0 for no dot at all.
    long index;
    std::uint8_t bit;
};

class HardCopyPixel : public HardCopy, public ::testing::WithParamInterface<PixelCase> {};

TEST_P(HardCopyPixel, LandsOnItsBitAndNowhereElse) {
    const PixelCase& c = GetParam();
    set_pixel(c.x, c.y, c.plane);
    if (c.dots24) {
        tova::hard_copy_24dot();
    } else {
        tova::hard_copy_8dot();
    }
    Bytes expected = blank_stream(c.dots24);
    if (c.index >= 0) {
        expected[static_cast<std::size_t>(c.index)] = c.bit;
    }
    // Checking the size first keeps the indexing below within both vectors; comparing byte by byte
    // then names the first wrong position.
    ASSERT_EQ(printed().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(printed()[i], expected[i]) << c.name << ": byte " << i;
    }
}

// The band is y divided by its height, and the remainder picks the bit, with the top row in bit 0.
// For (9, 13) in 8-dot mode that is band 1, bit 5, 0x20. In 24-dot mode row 10 falls in the
// column's second byte, bit 2, 0x04, and row 399 would need a seventeenth band, which is not sent.
INSTANTIATE_TEST_SUITE_P(
    Cases, HardCopyPixel,
    ::testing::Values(PixelCase{"8-dot (0,0)", false, 0, 0, 0, 12, 0x01},
                      PixelCase{"8-dot (639,399)", false, 639, 399, 0, 49 * kBand8 + 12 + 639,
                                0x80},
                      PixelCase{"8-dot (9,13) plane 3", false, 9, 13, 3, 1 * kBand8 + 12 + 9, 0x20},
                      PixelCase{"8-dot (100,7) plane 1", false, 100, 7, 1, 12 + 100, 0x80},
                      PixelCase{"24-dot (0,0)", true, 0, 0, 0, 12, 0x01},
                      PixelCase{"24-dot (639,399) not printed", true, 639, 399, 0, -1, 0},
                      PixelCase{"24-dot (639,383) last printed row", true, 639, 383, 2,
                                15 * kBand24 + 12 + 3 * 639 + 2, 0x80},
                      PixelCase{"24-dot row 23", true, 5, 23, 0, 12 + 3 * 5 + 2, 0x80},
                      PixelCase{"24-dot row 24", true, 5, 24, 1, kBand24 + 12 + 3 * 5, 0x01},
                      PixelCase{"24-dot row 10", true, 8, 10, 3, 12 + 3 * 8 + 1, 0x04}),
    [](const ::testing::TestParamInfo<PixelCase>& param) {
        std::string name;
        for (const char* p = param.param.name; *p != '\0'; ++p) {
            // Test names may hold only letters, digits and underscores, so "8-dot (0,0)" becomes
            // "8_dot__0_0_". The cast matters because isalnum is undefined for negative char
            // values.
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        }
        return name;
    });

TEST_F(HardCopy, EveryColourPrintsAlike) {
    // Colour c at column c of row 0: planes of its set bits. Colour 0 (column 0) sets nothing.
    for (std::uint16_t colour = 1; colour < 16; ++colour) {
        for (int plane = 0; plane < 4; ++plane) {
            // Colour 5, for instance, sets planes 0 and 2. The planes are merged into one dot, so
            // every colour must yield the same 0x01.
            if ((colour >> plane) & 1) {
                set_pixel(colour, 0, plane);
            }
        }
    }
    tova::hard_copy_8dot();
    EXPECT_EQ(printed()[12], 0x00);
    for (std::uint16_t x = 1; x < 16; ++x) {
        EXPECT_EQ(printed()[12 + x], 0x01) << "colour " << x;
    }
    EXPECT_EQ(printed()[12 + 16], 0x00);
}

TEST_F(HardCopy, ScrolledScreenPrintsAsSeenAcrossThePlaneWrap) {
    // Top visible row at plane row 400: screen row 9 runs from offset 32 720 over the end of the
    // plane; its byte column 47 is the plane's last byte and column 48 its first.
    constexpr std::uint16_t kOrigin = 32000;
    // 32000 is 400 lines of 80 bytes, so the visible picture runs over the plane's end in its
    // tenth line.
    tova::gfx_state.display_origin = kOrigin;
    platform::poke_byte(kPlanes[0], 0x7FFF, 0x01);  // x = 383
    platform::poke_byte(kPlanes[1], 0x0000, 0x80);  // x = 384
    set_pixel(0, 0, 0, kOrigin);                    // the top-left pixel as seen
    set_pixel(639, 399, 2, kOrigin);                // the bottom-right pixel as seen
    tova::hard_copy_8dot();
    Bytes expected = blank_stream(false);
    expected[12] = 0x01;
    // Screen row 9 is the second row of band 1, hence bit 0x02. The two dots are neighbours on
    // paper though their bytes lie at opposite ends of the plane.
    expected[kBand8 + 12 + 383] = 0x02;
    expected[kBand8 + 12 + 384] = 0x02;
    expected[49 * kBand8 + 12 + 639] = 0x80;
    EXPECT_EQ(printed(), expected);
}

TEST_F(HardCopy, LeavesTheScreenAsItWas) {
    set_pixel(320, 200, 0);
    tova::gfx_state.display_origin = 800;
    tova::hard_copy_24dot();
    // 200 * 80 + 40 is the byte of pixel (320, 200), whose bit is the leftmost one.
    EXPECT_EQ(platform::peek_byte(kPlanes[0], 200 * 80 + 40), 0x80);
    EXPECT_EQ(tova::gfx_state.display_origin, 800);
}

TEST_F(HardCopy, SendsOneBiosCallPerByteZeroBytesIncluded) {
    // Zero bytes inside a block are data and must be sent. The string call stops at its terminator
    // without sending it, and a length of 0 sends nothing.
    const std::uint8_t block[4] = {0x00, 0x41, 0x00, 0xFF};
    tova::printer_send_block(block, 4);
    tova::printer_send_string("AB");
    tova::printer_send_block(block, 0);
    EXPECT_EQ(printed(), (Bytes{0x00, 0x41, 0x00, 0xFF, 'A', 'B'}));
}

TEST_F(HardCopy, TakesAsLongAsThePrinterNeeds) {
    tova::hard_copy_8dot();
    const machine::Duration printer_time =
        machine::clock_cycles(32705 - 1, machine::kPrinterDefaultBytesPerSecond);
    EXPECT_GE(machine_.now() - machine::kPowerOn, printer_time);
    // Building the bands adds a little: a peek per plane byte, four per pixel per band row.
    EXPECT_LT(machine_.now() - machine::kPowerOn, printer_time + machine::seconds(1));
}

TEST_F(HardCopy, RunsToItsEndWithoutAPrinter) {
    machine::MachineConfig c = config();
    c.printer.attached = false;
    machine::Machine unplugged(c);
    machine::CurrentMachine bind(unplugged);
    tova::hard_copy_24dot();
    EXPECT_TRUE(unplugged.printer().bytes().empty());
    // Without a printer the copy must not wait for each byte, or it would take as long as a real
    // printout.
    EXPECT_LT(unplugged.now() - machine::kPowerOn, machine::seconds(1));
}

}  // namespace
