/*
 * Models the two GDC ports: a command byte selects what the following parameter bytes do, and the
 * parameter RAM they fill yields the display start. The status is computed from machine time
 * alone, so nothing has to be ticked. Each write is also logged with its time, blanking state and
 * interrupt flag.
 */
#include "machine/graphics/gdc.h"

namespace machine {

void GraphicGdc::map(IoBus& io) {
    io.map(kStatusParameterPort, this);
    io.map(kCommandPort, this);
}

void GraphicGdc::reset() {
    ram_.fill(0);
    ram_pointer_ = -1;
    last_command_ = 0;
    display_enabled_ = false;
    writes_.clear();
}

std::uint8_t GraphicGdc::status_at(MachineTime t) {
    const Duration in_frame = t.time_since_epoch() % kFramePeriod;
    const auto line = static_cast<int>(in_frame / kLinePeriod);
    const Duration in_line = in_frame % kLinePeriod;
    std::uint8_t status = kStatusFifoEmpty;  // commands are taken at once
    if (in_line >= kLinePeriod - kHorizontalBlanking) {
        status |= kStatusHorizontalBlanking;
    }
    if (line >= kVisibleLines) {
        status |= kStatusVerticalSync;
    }
    return status;
}

std::uint8_t GraphicGdc::read(std::uint16_t port) {
    if (port == kStatusParameterPort) {
        return status_at(clock_.now());
    }
    return 0x00;  // no data to read: nothing here issues a read command
}

void GraphicGdc::write(std::uint16_t port, std::uint8_t value) {
    // The clock is read once, so the logged time and blanking state belong to the same moment.
    const MachineTime now = clock_.now();
    GdcWrite entry;
    entry.time = now;
    entry.value = value;
    entry.in_horizontal_blanking = (status_at(now) & kStatusHorizontalBlanking) != 0;
    entry.interrupts_enabled = cpu_.interrupt;

    if (port == kCommandPort) {
        entry.is_command = true;
        last_command_ = value;
        // Every command ends a running parameter load; 0x73 then starts a new one at byte 3.
        ram_pointer_ = -1;
        if ((value & 0xF0) == kCommandWriteParameterRam) {
            ram_pointer_ = value & 0x0F;
        } else if (value == kCommandDisplayOn || value == kCommandStart) {
            display_enabled_ = true;
        } else if (value == kCommandDisplayOff) {
            display_enabled_ = false;
        }
    } else if (ram_pointer_ >= 0) {
        entry.ram_index = ram_pointer_;
        ram_[static_cast<std::size_t>(ram_pointer_)] = value;
        // Wraps from byte 15 to byte 0, which keeps the index inside the RAM.
        ram_pointer_ = (ram_pointer_ + 1) & 0x0F;
    }
    // Parameters of other commands (sync, pitch, cursor, drawing) change nothing shown here.
    log(entry);
}

// Bytes 0x28, 0, 0 give word 40, which display_start_offset turns into byte offset 80.
std::uint32_t GraphicGdc::display_start_word() const {
    return static_cast<std::uint32_t>(ram_[0] | (ram_[1] << 8) | ((ram_[2] & 0x03) << 16));
}

void GraphicGdc::load_full_screen_area(bool im_bit) {
    ram_[0] = 0x00;
    ram_[1] = 0x00;
    ram_[2] = 0x00;                                                      // length bits 0-3 = 0
    // 0x19 is 25, and with the four low length bits at 0 it counts units of 16 lines: 25 times 16
    // is 400.
    ram_[3] = static_cast<std::uint8_t>(0x19 | (im_bit ? 0x40 : 0x00));  // 400 lines
}

void GraphicGdc::log(const GdcWrite& entry) {
    if (writes_.size() >= kWriteLogLimit) {
        // Drops the older half in one go, so the cost of shifting the vector falls on one write in
        // 2048.
        writes_.erase(writes_.begin(), writes_.begin() + kWriteLogLimit / 2);
    }
    writes_.push_back(entry);
}

}  // namespace machine
