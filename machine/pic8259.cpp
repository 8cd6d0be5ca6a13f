/*
 * Models the interrupt controller as three bit sets: requested, masked and in service. raise
 * records a request, pending picks the line to serve, acknowledge moves it into service, and an
 * end-of-interrupt command releases it. Register changes finish with update_output, which tells
 * the attached output only when the answer flips.
 */
#include "machine/pic8259.h"

#include <bit>

#include <nlohmann/json.hpp>

namespace machine {

void Pic8259::reset() {
    config_ = Config{};
    registers_ = Registers{};
    update_output();
}

void Pic8259::attach_output(Output* output) {
    output_ = output;
    // Later calls report only changes, so a new output needs the present level now.
    if (output_ != nullptr) {
        output_->int_changed(requesting_);
    }
}

void Pic8259::update_output() {
    const bool requesting = pending().has_value();
    if (requesting != requesting_) {
        requesting_ = requesting;
        if (output_ != nullptr) {
            output_->int_changed(requesting_);
        }
    }
}

void Pic8259::map(IoBus& bus) {
    bus.map(kCommandPort, this);
    bus.map(kMaskPort, this);
}

std::uint8_t Pic8259::read(std::uint16_t port) {
    if (port == kCommandPort) {
        return registers_.read_isr ? registers_.isr : registers_.irr;
    }
    return registers_.imr;
}

void Pic8259::write(std::uint16_t port, std::uint8_t value) {
    write_register(port, value);
    update_output();
}

void Pic8259::write_register(std::uint16_t port, std::uint8_t value) {
    if (port == kCommandPort) {
        if ((value & 0x10) != 0) {  // ICW1
            // Drops requests, in-service bits and mask together; the next mask-port writes are
            // then taken as initialisation words.
            registers_ = Registers{};
            registers_.imr = 0;
            registers_.init_step = 2;
            config_.needs_icw4 = (value & 0x01) != 0;
            config_.single = (value & 0x02) != 0;
            return;
        }
        if ((value & 0x18) == 0x00) {  // OCW2
            const std::uint8_t command = value & 0xE0;
            if (command == 0x20) {  // non-specific EOI: the highest-priority bit in service
                for (int line = 0; line < 8; ++line) {
                    const auto bit = static_cast<std::uint8_t>(1U << line);
                    if ((registers_.isr & bit) != 0) {
                        registers_.isr = static_cast<std::uint8_t>(registers_.isr & ~bit);
                        break;
                    }
                }
            } else if (command == 0x60) {  // specific EOI
                registers_.isr = static_cast<std::uint8_t>(registers_.isr & ~(1U << (value & 7)));
            }
            return;
        }
        if ((value & 0x18) == 0x08) {  // OCW3
            // Without bit 1 the earlier choice stands: 0x0B selects isr for reads, 0x0A irr.
            if ((value & 0x02) != 0) {
                registers_.read_isr = (value & 0x01) != 0;
            }
        }
        return;
    }
    switch (registers_.init_step) {
        case 2:
            // The low three bits are dropped because acknowledge adds the line number there.
            config_.vector_base = static_cast<std::uint8_t>(value & 0xF8);
            // The steps run 2, 3, 4, 0; single mode skips 3, and 4 is skipped when ICW4 was not
            // announced.
            registers_.init_step = config_.single ? (config_.needs_icw4 ? 4 : 0) : 3;
            return;
        case 3:
            registers_.init_step = config_.needs_icw4 ? 4 : 0;
            return;
        case 4:
            registers_.init_step = 0;
            return;
        default:
            registers_.imr = value;
            return;
    }
}

void Pic8259::raise(int line) {
    registers_.irr = static_cast<std::uint8_t>(registers_.irr | (1U << line));
    update_output();
}

std::optional<int> Pic8259::pending() const {
    // The highest priority (lowest line) that is requested or in service decides: in service,
    // it blocks itself and everything below it.
    const auto requested = static_cast<std::uint8_t>(registers_.irr & ~registers_.imr);
    const auto either = static_cast<std::uint8_t>(requested | registers_.isr);
    if (either == 0) {
        return std::nullopt;
    }
    const int line = std::countr_zero(either);
    if ((registers_.isr & (1U << line)) != 0) {
        return std::nullopt;
    }
    return line;
}

std::uint8_t Pic8259::acknowledge(int line) {
    const auto bit = static_cast<std::uint8_t>(1U << line);
    registers_.irr = static_cast<std::uint8_t>(registers_.irr & ~bit);
    registers_.isr = static_cast<std::uint8_t>(registers_.isr | bit);
    update_output();
    return static_cast<std::uint8_t>(config_.vector_base + line);
}

nlohmann::json Pic8259::state() const {
    return {{"irr", registers_.irr},
            {"isr", registers_.isr},
            {"mask", registers_.imr},
            {"vector_base", config_.vector_base}};
}

}  // namespace machine
