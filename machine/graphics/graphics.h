// The graphic screen of the machine: the four planes behind the GRCG, the 16-colour mode port and
// palette, the graphic GDC's display start and blanking, and the CRT BIOS functions that set the
// display mode and switch the graphic display on and off.
#pragma once

#include <cstdint>

#include <nlohmann/json_fwd.hpp>

#include "machine/graphics/gdc.h"
#include "machine/graphics/palette.h"
#include "machine/graphics/planes.h"

namespace machine {

class Memory;

struct GraphicsConfig {};

class Graphics {
  public:
    // The CRT BIOS reads the GDC's clock from the work area in `memory` (0000:054D bit 5).
    Graphics(const Scheduler& clock, const CpuFlags& cpu, const Memory& memory)
        : gdc_(clock, cpu), work_area_(memory) {}
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    // The state the BIOS leaves at boot: empty planes, the digital palette, scroll area 1 over
    // the whole screen.
    void reset();
    // The GRCG, GDC and palette ports on `io`, the VRAM windows of `memory`.
    void map(IoBus& io, Memory& memory);
    [[nodiscard]] nlohmann::json state() const;

    // INT 18h function 0x42: the display mode byte from CH (0xC0: 640 x 400, colour, all lines).
    // The display start goes back to the start of the planes.
    void bios_set_display_mode(std::uint8_t mode);
    // INT 18h functions 0x40 (on) and 0x41 (off).
    void bios_set_graphics_display(bool on) { gdc_.set_display_enabled(on); }

    [[nodiscard]] std::uint8_t display_mode() const { return display_mode_; }
    [[nodiscard]] bool display_enabled() const { return gdc_.display_enabled(); }
    // Byte offset within each plane of the first byte of the top line shown.
    [[nodiscard]] std::uint16_t display_start() const { return gdc_.display_start_offset(); }

    GraphicPlanes& planes() { return planes_; }
    [[nodiscard]] const GraphicPlanes& planes() const { return planes_; }
    GraphicGdc& gdc() { return gdc_; }
    [[nodiscard]] const GraphicGdc& gdc() const { return gdc_; }
    Palette& palette() { return palette_; }
    [[nodiscard]] const Palette& palette() const { return palette_; }

    // FNV-1a of all 32768 bytes of plane k.
    [[nodiscard]] std::uint64_t plane_hash(std::size_t k) const;
    [[nodiscard]] bool planes_empty() const;

  private:
    GraphicPlanes planes_;
    GraphicGdc gdc_;
    Palette palette_;
    const Memory& work_area_;
    std::uint8_t display_mode_ = 0xC0;
};

}  // namespace machine
