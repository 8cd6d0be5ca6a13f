// The board tester: the board check, one board step, one display field and one key per pass.
#pragma once

#include <array>
#include <cstdint>

#include "board/board.h"

namespace boardtest {

inline constexpr std::uint16_t kDefaultBaseAddress = board::kDefaultBaseAddress;
inline constexpr std::uint16_t kFieldCount = 36;

struct TesterState {
    std::uint16_t base_address = kDefaultBaseAddress;
    board::BoardPorts ports = board::board_ports(kDefaultBaseAddress, board::Pacing::back_to_back);
    std::array<std::uint16_t, 8> ad_value{};   // latest A/D result per input, 0 ... 255
    std::array<std::int16_t, 4> da_setting{};  // value per D/A output, 0 ... 255
    std::uint16_t ad_input = 0;                // the input whose conversion is running
    std::uint16_t da_output = 0;               // the output written at the next pass
    std::uint16_t field_index = 0;             // the display field drawn at the next pass
};

// The tester state at program load.
void tester_reset();
[[nodiscard]] TesterState& tester_state();

void set_base_address(std::uint16_t base);
// The board's set-up and a first sweep over all inputs, each waited for with the time-out on the
// MS-DOS clock. False when an input did not answer, or when the ready bit did not drop as its
// result was read (nothing with an 8255 handshake at the address).
bool board_check();
void board_step();
// The fixed texts and the base address at the bottom right.
void draw_layout();
void show_field();
// At most one key; ESC and ctrl-C end the program with exit code 0.
void handle_key();

// The voltage text of a value, in hundredths of a volt truncated: 255 gives 500 (5.00V).
[[nodiscard]] constexpr std::uint16_t hundredths_of_volt(std::uint16_t value) {
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) * 500U / 255U);
}

}  // namespace boardtest
