// The graphic GDC (uPD7220) as far as the display start goes: status on port 0xA0 with its
// blanking bits following machine time, parameters on 0xA0, commands on 0xA2, and the parameter
// RAM that command 0x70 + n loads from byte n. Scroll area 1 (bytes 0-3) gives the display start.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "machine/cpu_flags.h"
#include "machine/io_bus.h"
#include "machine/machine_time.h"
#include "machine/scheduler.h"

namespace machine {

// One byte written to the GDC, with the moment and conditions under which it arrived.
struct GdcWrite {
    MachineTime time{};
    bool is_command = false;
    std::uint8_t value = 0;
    // For a parameter going into the parameter RAM, the byte it landed in; -1 otherwise.
    int ram_index = -1;
    bool in_horizontal_blanking = false;
    bool interrupts_enabled = true;
};

class GraphicGdc final : public IoDevice {
  public:
    static constexpr std::uint16_t kStatusParameterPort = 0xA0;
    static constexpr std::uint16_t kCommandPort = 0xA2;

    static constexpr std::uint8_t kStatusFifoEmpty = 0x04;
    static constexpr std::uint8_t kStatusVerticalSync = 0x20;
    static constexpr std::uint8_t kStatusHorizontalBlanking = 0x40;

    // 400-line raster: 24.83 kHz lines, about 9.9 us of each line blanked, 440 lines a frame of
    // which the last 40 are the vertical blanking. The blanking ends each line.
    static constexpr Duration kLinePeriod = nanoseconds(40'280);
    static constexpr Duration kHorizontalBlanking = nanoseconds(9'900);
    static constexpr int kVisibleLines = 400;
    static constexpr int kFrameLines = 440;
    static constexpr Duration kFramePeriod = kLinePeriod * kFrameLines;

    static constexpr std::uint8_t kCommandWriteParameterRam = 0x70;  // 0x70 + n: from byte n
    static constexpr std::uint8_t kCommandStart = 0x6B;
    static constexpr std::uint8_t kCommandDisplayOff = 0x0C;
    static constexpr std::uint8_t kCommandDisplayOn = 0x0D;

    // Kept writes: the oldest are dropped beyond this many.
    static constexpr std::size_t kWriteLogLimit = 4096;

    // The clock gives the blanking; the CPU's flags are kept with each write.
    GraphicGdc(const Scheduler& clock, const CpuFlags& cpu) : clock_(clock), cpu_(cpu) {}
    GraphicGdc(const GraphicGdc&) = delete;
    GraphicGdc& operator=(const GraphicGdc&) = delete;

    void reset();
    // Decodes ports 0xA0 and 0xA2 on `io`.
    void map(IoBus& io);

    std::uint8_t read(std::uint16_t port) override;
    void write(std::uint16_t port, std::uint8_t value) override;

    // The status byte at machine time `t`.
    [[nodiscard]] static std::uint8_t status_at(MachineTime t);

    [[nodiscard]] const std::array<std::uint8_t, 16>& parameter_ram() const { return ram_; }
    // The start of scroll area 1 as a word address (18 bits), and as a plane byte offset: the GDC
    // reads the planes at word addresses mod 16384.
    [[nodiscard]] std::uint32_t display_start_word() const;
    [[nodiscard]] std::uint16_t display_start_offset() const {
        return static_cast<std::uint16_t>((display_start_word() * 2) & 0x7FFF);
    }
    [[nodiscard]] bool display_enabled() const { return display_enabled_; }
    void set_display_enabled(bool on) { display_enabled_ = on; }
    // What the CRT BIOS does for a mode set: scroll area 1 starts at the beginning of the planes
    // and is 400 lines long (with the IM bit when the GDC runs at 5 MHz).
    void load_full_screen_area(bool im_bit);

    [[nodiscard]] const std::vector<GdcWrite>& writes() const { return writes_; }
    void clear_writes() { writes_.clear(); }

  private:
    void log(const GdcWrite& entry);

    const Scheduler& clock_;
    const CpuFlags& cpu_;
    std::array<std::uint8_t, 16> ram_{};
    // Where the next parameter goes; negative while the current command takes no RAM bytes.
    int ram_pointer_ = -1;
    std::uint8_t last_command_ = 0;
    bool display_enabled_ = false;
    std::vector<GdcWrite> writes_;
};

}  // namespace machine
