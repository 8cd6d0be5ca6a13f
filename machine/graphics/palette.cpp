/*
 * Keeps two separate sets of colour registers behind the same four ports and turns a colour number
 * into 0xRRGGBB. A flag set through the mode port decides which set read, write and rgb use, so a
 * mode switch loses neither set's contents. In analog mode the index must be written before a
 * level, because levels go to the entry last selected.
 */
#include "machine/graphics/palette.h"

namespace machine {

namespace {

// A 4-bit level spread over 8 bits: 0 stays black, 15 becomes 0xFF.
constexpr std::uint32_t level8(std::uint8_t level) {
    // 17 is 255 / 15, so level 7 becomes 119 (0x77).
    return static_cast<std::uint32_t>(level & 0x0F) * 17U;
}

std::size_t digital_register(std::uint16_t port) {
    // Port 0xAC gives (0xAC - 0xA8) / 2 = 2. Callers must handle the mode port first: 0x6A would
    // give a negative number, which wraps to a huge index.
    return static_cast<std::size_t>((port - 0xA8) / 2);
}

}  // namespace

void Palette::reset() {
    analog_ = false;
    mode_port_ = 0xFF;
    index_ = 0;
    analog_palette_ = kBootAnalog;
    digital_ = kBootDigital;
}

void Palette::map(IoBus& io) {
    for (std::uint16_t port : {kModePort, kIndexPort, kGreenPort, kRedPort, kBluePort}) {
        io.map(port, this);
    }
}

std::uint8_t Palette::read(std::uint16_t port) {
    if (port == kModePort) {
        return 0xFF;
    }
    if (!analog_) {
        return digital_[digital_register(port)];
    }
    const AnalogColour& c = analog_palette_[index_];
    switch (port) {
        case kIndexPort:
            return index_;
        case kGreenPort:
            return c.green;
        case kRedPort:
            return c.red;
        default:
            return c.blue;
    }
}

void Palette::write(std::uint16_t port, std::uint8_t value) {
    if (port == kModePort) {
        // Kept for every value, including those that leave the colour mode as it was.
        mode_port_ = value;
        // 0x00 / 0x01 switch between 8 and 16 colours; the port's other flip-flops are not
        // modelled.
        if (value == 0x00 || value == 0x01) {
            analog_ = value == 0x01;
        }
        return;
    }
    if (!analog_) {
        digital_[digital_register(port)] = value;
        return;
    }
    AnalogColour& c = analog_palette_[index_];
    const auto level = static_cast<std::uint8_t>(value & 0x0F);
    switch (port) {
        case kIndexPort:
            index_ = static_cast<std::uint8_t>(value & 0x0F);
            break;
        case kGreenPort:
            c.green = level;
            break;
        case kRedPort:
            c.red = level;
            break;
        default:
            c.blue = level;
            break;
    }
}

std::uint32_t Palette::rgb(std::size_t index) const {
    if (analog_) {
        const AnalogColour& c = analog_palette_[index & 0x0F];
        return (level8(c.red) << 16) | (level8(c.green) << 8) | level8(c.blue);
    }
    // Digital: plane 3 is not shown. Registers A8, AA, AC, AE hold colours (3, 7), (1, 5),
    // (2, 6), (0, 4), high nibble first; each nibble is G R B.
    static constexpr std::array<std::size_t, 8> kRegister{3, 1, 2, 0, 3, 1, 2, 0};
    const std::size_t colour = index & 0x07;
    const std::uint8_t reg = digital_[kRegister[colour]];
    // Colours 0-3 sit in the high nibble, 4-7 in the low one. With the boot registers, colour 5
    // takes the low nibble of register 1 (0x15), 101 in binary: green and blue, so 0x00FFFF.
    const auto grb = static_cast<std::uint8_t>(colour < 4 ? (reg >> 4) & 0x07 : reg & 0x07);
    const std::uint32_t red = (grb & 0x02) != 0 ? 0xFF : 0;
    const std::uint32_t green = (grb & 0x04) != 0 ? 0xFF : 0;
    const std::uint32_t blue = (grb & 0x01) != 0 ? 0xFF : 0;
    return (red << 16) | (green << 8) | blue;
}

}  // namespace machine
