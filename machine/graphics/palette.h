// The 16-colour mode port (0x6A) and the palette registers (0xA8, 0xAA, 0xAC, 0xAE).
//
// In 16-colour (analog) mode port 0xA8 selects a palette entry and 0xAA, 0xAC and 0xAE load its
// green, red and blue level (4 bits each). In 8-colour (digital) mode, the power-on mode, the same
// four ports are the digital palette: each holds two colours, one per nibble, as G R B bits.
#pragma once

#include <array>
#include <cstdint>

#include "machine/io_bus.h"

namespace machine {

struct AnalogColour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend bool operator==(const AnalogColour&, const AnalogColour&) = default;
};

class Palette final : public IoDevice {
  public:
    static constexpr std::uint16_t kModePort = 0x6A;
    static constexpr std::uint16_t kIndexPort = 0xA8;
    static constexpr std::uint16_t kGreenPort = 0xAA;
    static constexpr std::uint16_t kRedPort = 0xAC;
    static constexpr std::uint16_t kBluePort = 0xAE;

    // The analog palette as the BIOS leaves it at boot. Taken from Neko Project II kai's BIOS
    // reset table: colours 0-7 at level 7, 8 a grey at level 4, 9-15 at full level 15.
    static constexpr std::array<AnalogColour, 16> kBootAnalog{{
        {0, 0, 0},
        {0, 0, 7},
        {7, 0, 0},
        {7, 0, 7},
        {0, 7, 0},
        {0, 7, 7},
        {7, 7, 0},
        {7, 7, 7},
        {4, 4, 4},
        {0, 0, 15},
        {15, 0, 0},
        {15, 0, 15},
        {0, 15, 0},
        {0, 15, 15},
        {15, 15, 0},
        {15, 15, 15},
    }};
    // Digital palette registers at boot: colour n shows as colour n (ports A8, AA, AC, AE).
    static constexpr std::array<std::uint8_t, 4> kBootDigital{0x37, 0x15, 0x26, 0x04};

    void reset();
    void map(IoBus& io);

    std::uint8_t read(std::uint16_t port) override;
    void write(std::uint16_t port, std::uint8_t value) override;

    [[nodiscard]] bool analog_mode() const { return analog_; }
    // The last byte written to port 0x6A (0xFF: never written).
    [[nodiscard]] std::uint8_t mode_port() const { return mode_port_; }
    [[nodiscard]] const std::array<AnalogColour, 16>& analog() const { return analog_palette_; }
    [[nodiscard]] const std::array<std::uint8_t, 4>& digital() const { return digital_; }

    // The 0xRRGGBB colour that colour number `index` (0-15) shows in the present mode.
    [[nodiscard]] std::uint32_t rgb(std::size_t index) const;

  private:
    bool analog_ = false;
    std::uint8_t mode_port_ = 0xFF;
    std::uint8_t index_ = 0;
    std::array<AnalogColour, 16> analog_palette_ = kBootAnalog;
    std::array<std::uint8_t, 4> digital_ = kBootDigital;
};

}  // namespace machine
