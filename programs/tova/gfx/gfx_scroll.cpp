// The hardware scroll: clear the lines about to come into view, move the origin, and give the
// graphic GDC the new display start inside one horizontal blanking interval.
#include "gfx/gfx.h"
#include "gfx/gfx_internal.h"
#include "platform/platform.h"

namespace tova {

using namespace gfx_detail;

namespace {

constexpr std::uint16_t kGdcStatusPort = 0xA0;
constexpr std::uint16_t kGdcParameterPort = 0xA0;
constexpr std::uint16_t kGdcCommandPort = 0xA2;
constexpr std::uint8_t kStatusFifoEmpty = 0x04;
constexpr std::uint8_t kStatusHorizontalBlanking = 0x40;
constexpr std::uint8_t kCommandWriteParameterRam = 0x70;  // from byte 0 on

constexpr std::uint16_t kGdcClockByte = 0x054D;
constexpr std::uint8_t kGdc5MhzBit = 0x20;
// Scroll area 1 is 400 lines long; bit 6 is the uPD7220's IM bit.
constexpr std::uint8_t kAreaLengthHigh = 0x19;
constexpr std::uint8_t kImBit = 0x40;

constexpr std::uint16_t kVisibleBytes = kHeight * kBytesPerLine;  // 32000

void wait_status(std::uint8_t bit, bool set) {
    while (((platform::port_in(kGdcStatusPort) & bit) != 0) != set) {
    }
}

}  // namespace

void gfx_scroll(std::uint16_t lines) {
    if (lines == 0 || lines >= kHeight) {
        platform::enable_interrupts();
        return;
    }
    // The lines that the move brings in at the bottom: they follow the visible picture.
    const auto first =
        static_cast<std::uint16_t>((kVisibleBytes + gfx_state.display_origin) & kPlaneMask);
    clear_words(first, static_cast<std::uint16_t>(lines * (kBytesPerLine / 2)),
                ClearOrder::word_by_word);
    gfx_state.display_origin =
        static_cast<std::uint16_t>((gfx_state.display_origin + lines * kBytesPerLine) & kPlaneMask);

    const auto word_address = static_cast<std::uint16_t>(gfx_state.display_origin >> 1);
    const bool im = (platform::peek_byte(0x0000, kGdcClockByte) & kGdc5MhzBit) != 0;
    const std::uint8_t parameters[4] = {
        static_cast<std::uint8_t>(word_address),
        static_cast<std::uint8_t>(word_address >> 8),
        0x00,
        static_cast<std::uint8_t>(kAreaLengthHigh | (im ? kImBit : 0)),
    };

    // No interrupt may come between the command and its parameters or push them out of the
    // blanking interval: wait for one to begin, with the FIFO empty, then write all five.
    platform::disable_interrupts();
    wait_status(kStatusHorizontalBlanking, false);
    wait_status(kStatusHorizontalBlanking, true);
    wait_status(kStatusFifoEmpty, true);
    platform::port_out(kGdcCommandPort, kCommandWriteParameterRam);
    for (const std::uint8_t byte : parameters) {
        platform::io_delay();
        platform::port_out(kGdcParameterPort, byte);
    }
    platform::enable_interrupts();
}

}  // namespace tova
