// The master 8259A interrupt controller at ports 0x00 and 0x02.
//
//   port 0x00 write: bit 4 = 1 ICW1 (starts initialisation); bits 4,3 = 00 OCW2 (0x20 non-specific
//                    EOI, 0x60 + n specific EOI); bits 4,3 = 01 OCW3 (bits 1,0 = 10 read IRR, 11
//                    ISR)
//   port 0x00 read:  IRR or ISR, as OCW3 selected (IRR after reset)
//   port 0x02 write: OCW1, the interrupt mask (bit n = 1 masks IRQ n); ICW2 to ICW4 while
//   initialising port 0x02 read:  the interrupt mask
//
// Inputs are edge-triggered: a rising edge on IR n latches bit n of the IRR; a second edge while
// the bit is still latched is lost, as on the real chip.
//
// The INT output (a request that `pending` would deliver) goes to an attached listener whenever it
// changes, so that the CPU need not look at the chip on every instruction.
#pragma once

#include <cstdint>
#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "machine/io_bus.h"

namespace machine {

class Pic8259 final : public IoDevice {
  public:
    // The CPU's INTR input.
    class Output {
      public:
        virtual void int_changed(bool requesting) = 0;

      protected:
        ~Output() = default;
    };

    static constexpr std::uint16_t kCommandPort = 0x00;
    static constexpr std::uint16_t kMaskPort = 0x02;
    static constexpr std::uint8_t kBootMask = 0x7D;
    static constexpr std::uint8_t kBootVectorBase = 0x08;

    void reset();
    void map(IoBus& bus);
    // `output` hears the INT line's level now and at every change; nullptr detaches it.
    void attach_output(Output* output);
    // The INT line: true while `pending` has a line to deliver.
    [[nodiscard]] bool requesting() const { return requesting_; }

    std::uint8_t read(std::uint16_t port) override;
    void write(std::uint16_t port, std::uint8_t value) override;

    // A rising edge on input `line`.
    void raise(int line);

    // The line that would be delivered now (unmasked, requested, and not blocked by an interrupt of
    // equal or higher priority in service), if any.
    [[nodiscard]] std::optional<int> pending() const;
    // The CPU's acknowledge: moves the line from the IRR to the ISR and returns its vector number.
    std::uint8_t acknowledge(int line);

    [[nodiscard]] std::uint8_t irr() const { return registers_.irr; }
    [[nodiscard]] std::uint8_t isr() const { return registers_.isr; }
    [[nodiscard]] std::uint8_t imr() const { return registers_.imr; }
    [[nodiscard]] std::uint8_t vector_base() const { return config_.vector_base; }
    [[nodiscard]] nlohmann::json state() const;

  private:
    struct Config {
        std::uint8_t vector_base = kBootVectorBase;
        bool needs_icw4 = false;
        bool single = false;
    };
    struct Registers {
        std::uint8_t irr = 0;
        std::uint8_t isr = 0;
        std::uint8_t imr = kBootMask;
        bool read_isr = false;
        int init_step = 0;  // 0: not initialising; 2, 3, 4: the ICW expected next on port 0x02
    };
    void write_register(std::uint16_t port, std::uint8_t value);
    // After every change of the IRR, ISR or mask.
    void update_output();

    Config config_;
    Registers registers_;
    bool requesting_ = false;
    Output* output_ = nullptr;
};

}  // namespace machine
