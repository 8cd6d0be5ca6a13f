// The Intel 8255 programmable peripheral interface, as fitted on the A/D-D/A board: ports A, B and
// C and the control word register at offsets 0..3. Group A in mode 0 or mode 1 (strobed input on
// port A), group B in mode 0. Group A mode 2, mode 1 output and group B mode 1 are not wired on
// this board: their handshake bits read as undriven inputs and their strobes do nothing.
//
// Control word (offset 3):
//   bit 7 = 1, mode word:
//     bits 6-5  group A mode (00 mode 0, 01 mode 1, 1x mode 2)
//     bit 4     port A        1 = input
//     bit 3     port C 7..4   1 = input
//     bit 2     group B mode  (0 mode 0, 1 mode 1)
//     bit 1     port B        1 = input
//     bit 0     port C 3..0   1 = input
//     A mode word clears every output latch and the handshake flip-flops (INTE A, IBF A).
//   bit 7 = 0, bit set/reset word: bits 3-1 the port C bit, bit 0 the new level.
//     In mode 1 the set/reset of PC4 sets INTE A; that of the other handshake bits is ignored.
//
// Port C read in group A mode 1 with port A as input (the Intel status word):
//   bit 7-6 PC7/PC6 (output latch or input pin)   bit 5 IBF A   bit 4 INTE A   bit 3 INTR A
//   bit 2-0 PC2..PC0 (group B mode 0: output latch or input pin)
// A port C write changes only the pins that are outputs; the handshake bits stay as they are.
//
// Inputs that nothing drives read 1: the board pulls its idle lines high, an open bus reads 0xFF.
// INTR A is INTE A AND IBF A: a strobe sets IBF A, the read of port A clears it.
#pragma once

#include <cstdint>

namespace machine {

class Ppi8255 {
  public:
    static constexpr std::uint8_t kPowerOnModeWord = 0x9B;  // every port an input

    enum Offset : std::uint8_t { kPortA = 0, kPortB = 1, kPortC = 2, kControl = 3 };

    // What the last mode word chose.
    struct Config {
        std::uint8_t mode_word = kPowerOnModeWord;
        std::uint8_t group_a_mode = 0;  // 0, 1 or 2
        bool port_a_input = true;
        bool port_c_upper_input = true;
        std::uint8_t group_b_mode = 0;  // 0 or 1
        bool port_b_input = true;
        bool port_c_lower_input = true;
        // Port C bits that are plain outputs (handshake bits excluded), decoded with the rest.
        std::uint8_t port_c_outputs = 0;
    };

    // The chip's storage.
    struct Latches {
        std::uint8_t port_a_output = 0;
        std::uint8_t port_a_input = 0;  // strobed in by STB A in mode 1
        std::uint8_t port_b_output = 0;
        std::uint8_t port_c_output = 0;
        bool inte_a = false;
        bool ibf_a = false;
    };

    // The board side: told after anything that may change the levels of port C's output pins.
    class Wiring {
      public:
        virtual ~Wiring() = default;
        virtual void port_c_outputs_changed() = 0;
    };

    explicit Ppi8255(Wiring* wiring = nullptr) : wiring_(wiring) {}

    // Power-on state: mode word 0x9B, every latch 0.
    void reset();
    std::uint8_t read(std::uint8_t offset);
    // True when the levels of port C's output pins may have changed (the wiring, if any, was
    // told): an owner without wiring looks at the pins itself, without a virtual call.
    bool write(std::uint8_t offset, std::uint8_t value);

    // STB A from the peripheral: in mode 1 input, `data` is latched into port A and IBF A set.
    void strobe_a(std::uint8_t data);

    [[nodiscard]] bool port_a_strobed_input() const {
        return config_.group_a_mode == 1 && config_.port_a_input;
    }
    [[nodiscard]] bool intr_a() const {
        return port_a_strobed_input() && latches_.inte_a && latches_.ibf_a;
    }
    // Port C bits that are plain outputs (handshake bits excluded).
    [[nodiscard]] std::uint8_t port_c_output_mask() const { return config_.port_c_outputs; }
    // Port B as the board sees it: the output latch, or 0xFF when port B is an input.
    [[nodiscard]] std::uint8_t port_b_lines() const {
        return config_.port_b_input ? std::uint8_t{0xFF} : latches_.port_b_output;
    }
    // What a read of port C returns, without the side effects of a read (there are none for C).
    [[nodiscard]] std::uint8_t port_c_value() const;

    [[nodiscard]] const Config& config() const { return config_; }
    [[nodiscard]] const Latches& latches() const { return latches_; }

  private:
    void write_mode_word(std::uint8_t value);
    bool write_bit_set_reset(std::uint8_t value);
    void notify() const;

    Wiring* wiring_;
    Config config_{};
    Latches latches_{};
};

}  // namespace machine
