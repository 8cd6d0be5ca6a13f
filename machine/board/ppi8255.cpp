/*
 * Models the 8255 as a set of latches plus a configuration decoded once per mode word, so that
 * port accesses need only a ready mask of port C's plain output pins. The peripheral's data enters
 * through strobe_a(), which sets IBF A; the program's read of port A clears it, and INTR A is
 * derived from the flags instead of being stored. Writes that may move port C's output pins both
 * call the wiring, if there is one, and return true.
 */
#include "machine/board/ppi8255.h"

namespace machine {

namespace {

constexpr std::uint8_t kIntrA = 0x08;  // PC3
constexpr std::uint8_t kInteA = 0x10;  // PC4 (STB A pin; its set/reset word drives INTE A)
constexpr std::uint8_t kIbfA = 0x20;   // PC5

// Port C bits taken by group A's handshake in each of its modes.
std::uint8_t group_a_handshake_mask(const Ppi8255::Config& config) {
    switch (config.group_a_mode) {
        case 0:
            return 0x00;
        case 1:
            // As input, mode 1 takes PC3 to PC5 (0x38) and leaves PC6 and PC7 as plain pins; as
            // output it takes PC3, PC6 and PC7 (0xC8).
            return config.port_a_input ? std::uint8_t{0x38} : std::uint8_t{0xC8};
        default:
            return 0xF8;
    }
}

std::uint8_t group_b_handshake_mask(const Ppi8255::Config& config) {
    return config.group_b_mode == 1 ? std::uint8_t{0x07} : std::uint8_t{0x00};
}

std::uint8_t plain_port_c_outputs(const Ppi8255::Config& config) {
    std::uint8_t mask = 0;
    if (!config.port_c_lower_input) {
        mask |= 0x0F;
    }
    if (!config.port_c_upper_input) {
        mask |= 0xF0;
    }
    // Handshake bits are removed whatever the direction bits say. Mode word 0xB0 makes both halves
    // outputs, 0xFF, and mode 1 input takes away 0x38, which leaves 0xC7.
    const auto handshake =
        static_cast<std::uint8_t>(group_a_handshake_mask(config) | group_b_handshake_mask(config));
    return static_cast<std::uint8_t>(mask & ~handshake);
}

}  // namespace

void Ppi8255::reset() {
    latches_ = Latches{};
    write_mode_word(kPowerOnModeWord);
}

std::uint8_t Ppi8255::port_c_value() const {
    const std::uint8_t outputs = port_c_output_mask();
    // Inputs and unwired handshake bits read 1.
    auto value = static_cast<std::uint8_t>((latches_.port_c_output & outputs) | ~outputs);
    if (port_a_strobed_input()) {
        // These three bits are not plain outputs, so they read 1 at this point and must be cleared
        // before the flags are put in. After mode word 0xB0 the value goes from 0x38 to 0x00; once
        // INTE A is set and a strobe has come, it is 0x38 again.
        value = static_cast<std::uint8_t>(value & ~(kIntrA | kInteA | kIbfA));
        if (intr_a()) {
            value |= kIntrA;
        }
        if (latches_.inte_a) {
            value |= kInteA;
        }
        if (latches_.ibf_a) {
            value |= kIbfA;
        }
    }
    return value;
}

std::uint8_t Ppi8255::read(std::uint8_t offset) {
    switch (offset & 0x03) {
        case kPortA:
            if (port_a_strobed_input()) {
                // The read clears IBF A and with it INTR A; the latch keeps its data.
                latches_.ibf_a = false;
                return latches_.port_a_input;
            }
            if (config_.group_a_mode == 0 && !config_.port_a_input) {
                return latches_.port_a_output;
            }
            // Mode 0 input: the converter drives port A only during its strobe.
            return 0xFF;
        case kPortB:
            return port_b_lines();
        case kPortC:
            return port_c_value();
        default:
            // The control word register cannot be read; nothing drives the data bus.
            return 0xFF;
    }
}

bool Ppi8255::write(std::uint8_t offset, std::uint8_t value) {
    switch (offset & 0x03) {
        case kPortA:
            latches_.port_a_output = value;
            return false;
        case kPortB:
            latches_.port_b_output = value;
            return false;
        case kPortC: {
            const std::uint8_t outputs = port_c_output_mask();
            latches_.port_c_output =
                static_cast<std::uint8_t>((latches_.port_c_output & ~outputs) | (value & outputs));
            notify();
            return true;
        }
        default:
            if ((value & 0x80) != 0) {
                write_mode_word(value);
                return true;
            }
            return write_bit_set_reset(value);
    }
}

void Ppi8255::write_mode_word(std::uint8_t value) {
    config_.mode_word = value;
    // Bit 6 alone selects mode 2, whatever bit 5 holds; otherwise bit 5 is the mode number.
    config_.group_a_mode = (value & 0x40) != 0 ? std::uint8_t{2} : ((value >> 5) & 0x01);
    config_.port_a_input = (value & 0x10) != 0;
    config_.port_c_upper_input = (value & 0x08) != 0;
    config_.group_b_mode = (value >> 2) & 0x01;
    config_.port_b_input = (value & 0x02) != 0;
    config_.port_c_lower_input = (value & 0x01) != 0;
    // Computed from the fields decoded above, so it has to follow them.
    config_.port_c_outputs = plain_port_c_outputs(config_);
    latches_.port_a_output = 0;
    latches_.port_b_output = 0;
    latches_.port_c_output = 0;
    latches_.inte_a = false;
    latches_.ibf_a = false;
    // Comes last, so that the wiring sees the new pin directions together with the cleared
    // latches.
    notify();
}

bool Ppi8255::write_bit_set_reset(std::uint8_t value) {
    const int bit = (value >> 1) & 0x07;
    const bool level = (value & 0x01) != 0;
    const auto mask = static_cast<std::uint8_t>(1U << bit);
    // Tested before the output mask, which excludes PC4 in this mode and would drop the word. For
    // example, 0x09 gives bit 4 and level 1 and so sets INTE A. No output pin moves, hence false.
    if (port_a_strobed_input() && mask == kInteA) {
        latches_.inte_a = level;
        return false;
    }
    if ((port_c_output_mask() & mask) == 0) {
        return false;  // an input or a handshake bit of the chip itself
    }
    latches_.port_c_output = level ? static_cast<std::uint8_t>(latches_.port_c_output | mask)
                                   : static_cast<std::uint8_t>(latches_.port_c_output & ~mask);
    notify();
    return true;
}

void Ppi8255::strobe_a(std::uint8_t data) {
    // In any other mode the strobe is lost and no latch changes.
    if (!port_a_strobed_input()) {
        return;
    }
    // A strobe that comes before port A was read replaces the unread byte, and IBF A simply stays
    // set.
    latches_.port_a_input = data;
    latches_.ibf_a = true;
}

void Ppi8255::notify() const {
    if (wiring_ != nullptr) {
        wiring_->port_c_outputs_changed();
    }
}

}  // namespace machine
