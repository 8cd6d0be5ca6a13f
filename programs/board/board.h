// The board layer shared by TOVA and boardtest: the one way either program touches the I/O
// board's 8255. Each operation makes exactly the port accesses of the board's protocol, in order,
// one byte each:
//
//   board_configure     control <- 0xB0; control <- 0x09; control <- 0x05
//   discard_result      read port_a
//   start_conversion n  port_b <- n; control <- 0x0D; control <- 0x0C
//   result_ready        read port_c, bit 3
//   read_result         read port_a
//   da_write k, v       read port_c; port_c <- (read AND 0xFC) OR 0x04 OR k; port_b <- v;
//                       control <- 0x04; control <- 0x05
//   board_echo_test     port_b <- 0x5A; read port_b, equal to 0x5A
//   board_release       control <- 0x9B
//
// Pacing: TOVA separates consecutive writes to the 8255 by the I/O recovery delay (so its start
// pulse on PC6 lasts one delay); boardtest writes back to back. The program chooses by the
// `pacing` field of the BoardPorts it builds; the accesses themselves are the same.
#pragma once

#include <cstdint>

namespace board {

enum class Pacing : std::uint8_t {
    back_to_back,    // boardtest: nothing between accesses but the cost of the calls
    recovery_delay,  // TOVA: platform::io_delay() between consecutive writes
};

struct BoardPorts {
    std::uint16_t port_a = 0x00D0;
    std::uint16_t port_b = 0x00D2;
    std::uint16_t port_c = 0x00D4;
    std::uint16_t control = 0x00D6;
    Pacing pacing = Pacing::back_to_back;
};

inline constexpr std::uint16_t kDefaultBaseAddress = 0x00D0;

// The ports of a board at `base`: base, base + 2, base + 4, base + 6 (16-bit, wrapping).
constexpr BoardPorts board_ports(std::uint16_t base, Pacing pacing) {
    return BoardPorts{base, static_cast<std::uint16_t>(base + 2),
                      static_cast<std::uint16_t>(base + 4), static_cast<std::uint16_t>(base + 6),
                      pacing};
}

void board_configure(const BoardPorts& ports);
void discard_result(const BoardPorts& ports);
// `input` 0..7; only its low three bits are written, the bits the multiplexer decodes.
void start_conversion(const BoardPorts& ports, std::uint8_t input);
bool result_ready(const BoardPorts& ports);
std::uint8_t read_result(const BoardPorts& ports);
// `output` 0..3; only its low two bits reach port C, so a bad number cannot touch the D/A strobe
// or the conversion start.
void da_write(const BoardPorts& ports, std::uint8_t output, std::uint8_t value);
bool board_echo_test(const BoardPorts& ports);
void board_release(const BoardPorts& ports);

}  // namespace board
