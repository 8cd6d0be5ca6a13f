// The A/D board on a machine of its own, driven straight through its ports on the bus; time
// passes only through `advance`.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "host/cli/board_words.h"
#include "machine/board/ad_da_board.h"
#include "machine/machine.h"

namespace machine {

// Every input a different constant, so a result names the input it came from.
inline AdDaBoardConfig constant_inputs() {
    AdDaBoardConfig config;
    for (int n = 0; n < 8; ++n) {
        EXPECT_EQ(host::apply_board_words(config, "input " + std::to_string(n) +
                                                      "=const:" + std::to_string(0x10 * (n + 1))),
                  "");
    }
    return config;
}

class Rig {
  public:
    explicit Rig(const AdDaBoardConfig& board) : machine_(config_with(board)) {}

    static MachineConfig config_with(const AdDaBoardConfig& board) {
        MachineConfig config;
        config.board = board;
        return config;
    }

    std::uint8_t in(int offset) {
        return machine_.io().read(static_cast<std::uint16_t>(base() + 2 * offset));
    }
    void out(int offset, std::uint8_t value) {
        machine_.io().write(static_cast<std::uint16_t>(base() + 2 * offset), value);
    }
    void configure() {
        out(3, 0xB0);
        out(3, 0x09);
        out(3, 0x05);
    }
    void start(std::uint8_t input) {
        out(1, input);
        out(3, 0x0D);
        out(3, 0x0C);
    }
    bool pc3() { return (in(2) & 0x08) != 0; }
    void advance(Duration d) { machine_.charge(d); }
    AdDaBoard& board() { return *machine_.board(); }
    Machine& machine() { return machine_; }

  private:
    std::uint16_t base() { return machine_.board()->config().base_address; }
    Machine machine_;
};

}  // namespace machine
