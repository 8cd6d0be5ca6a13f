/*
 * Turns the graphic screen into bit-image bands and sends them to the printer one byte at a time.
 * Both print routines work alike: they gather one band of pixels through screen_byte into the
 * shared hard_copy.band_buffer, then send a header, the image bytes and a line end. After the last
 * band the trailer goes out once. Each band is read from the screen just before it is sent, so the
 * display must stay unchanged until printing ends.
 */
#include "hardcopy/hardcopy.h"

#include "gfx/gfx.h"
#include "platform/platform.h"

namespace tova {

HardCopyState hard_copy;

namespace {

// ESC "T16" ESC "D" ESC "S0640": 16/120-inch line pitch, then 640 columns of 8-dot image.
constexpr char kBandHeader8[] =
    "\x1BT16\x1B"
    "D\x1BS0640";
// ESC "T18" ESC "D" ESC "J0640": 18/120-inch line pitch, then 640 columns of 24-dot image.
constexpr char kBandHeader24[] =
    "\x1BT18\x1B"
    "D\x1BJ0640";
constexpr char kBandEnd[] = "\r\n";
// FF, then ESC "A" (1/6-inch pitch) and ESC "M" back for the text that follows.
constexpr char kTrailer[] =
    "\x0C\x1B"
    "A\x1BM";

constexpr std::uint16_t kPlaneSegments[4] = {platform::kPlane0Segment, platform::kPlane1Segment,
                                             platform::kPlane2Segment, platform::kPlane3Segment};
constexpr std::uint16_t kBytesPerRow = 80;
constexpr std::uint16_t kPlaneMask = 0x7FFF;  // plane offsets wrap at 32 768

// The OR of the four planes' bytes of screen row `row`, byte column `column`, as shown.
std::uint8_t screen_byte(std::uint16_t row, std::uint16_t column) {
    // The last byte of the screen, row 399 and column 79, lies at 31999. With a display origin of
    // 1000 the sum is 32999, which the mask wraps to 231.
    const auto offset = static_cast<std::uint16_t>(
        (row * kBytesPerRow + column + gfx_state.display_origin) & kPlaneMask);
    std::uint8_t bits = 0;
    for (std::uint16_t segment : kPlaneSegments) {
        bits = static_cast<std::uint8_t>(bits | platform::peek_byte(segment, offset));
    }
    return bits;
}

}  // namespace

void reset_hard_copy_state() {
    hard_copy = HardCopyState{};
}

void printer_send_string(const char* text) {
    for (; *text != '\0'; ++text) {
        platform::printer_bios_send(static_cast<std::uint8_t>(*text));
    }
}

void printer_send_block(const std::uint8_t* bytes, std::uint16_t count) {
    for (std::uint16_t i = 0; i < count; ++i) {
        platform::printer_bios_send(bytes[i]);
    }
}

void hard_copy_8dot() {
    for (std::uint8_t band = 0; band < 50; ++band) {
        for (std::uint16_t column = 0; column < kBytesPerRow; ++column) {
            for (std::uint16_t bit = 0; bit < 8; ++bit) {
                // The leftmost pixel of a screen byte is its top bit, so bit 0 selects 0x80 and
                // bit 7 selects 0x01.
                const auto mask = static_cast<std::uint8_t>(0x80 >> bit);
                std::uint8_t dots = 0;
                for (std::uint16_t i = 0; i < 8; ++i) {
                    const auto row = static_cast<std::uint16_t>(band * 8 + i);
                    if ((screen_byte(row, column) & mask) != 0) {
                        // The top row of the band goes to the lowest bit: dots in rows 0 and 7
                        // alone give 0x81.
                        dots = static_cast<std::uint8_t>(dots | (1 << i));
                    }
                }
                hard_copy.band_buffer[column * 8U + bit] = dots;
            }
        }
        printer_send_string(kBandHeader8);
        // A blank dot column is a zero byte, which would end a string, so the image is sent by
        // count.
        printer_send_block(hard_copy.band_buffer.data(), 640);
        printer_send_string(kBandEnd);
    }
    printer_send_string(kTrailer);
}

void hard_copy_24dot() {
    for (std::uint8_t band = 0; band < 16; ++band) {
        for (std::uint16_t x = 0; x < 640; ++x) {
            const auto column = static_cast<std::uint16_t>(x / 8);
            const auto mask = static_cast<std::uint8_t>(0x80 >> (x % 8));
            std::uint8_t dots[3] = {0, 0, 0};
            for (std::uint16_t i = 0; i < 24; ++i) {
                const auto row = static_cast<std::uint16_t>(band * 24 + i);
                if ((screen_byte(row, column) & mask) != 0) {
                    // Eight rows fill each byte, top byte first: row 10 of the band sets bit 2 of
                    // dots[1], 0x04.
                    dots[i / 8] = static_cast<std::uint8_t>(dots[i / 8] | (1 << (i % 8)));
                }
            }
            // Three bytes per dot column: x = 639 fills 1917 to 1919, the end of the buffer.
            hard_copy.band_buffer[x * 3U] = dots[0];
            hard_copy.band_buffer[x * 3U + 1] = dots[1];
            hard_copy.band_buffer[x * 3U + 2] = dots[2];
        }
        printer_send_string(kBandHeader24);
        printer_send_block(hard_copy.band_buffer.data(), 1920);
        printer_send_string(kBandEnd);
    }
    printer_send_string(kTrailer);
}

}  // namespace tova
