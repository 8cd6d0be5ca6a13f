// A machine with the board model at 0x00D0, each input fed by its own constant (0x10 + n), bound
// as the current machine, with TOVA's settings and acquisition state as at program load.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "acquisition/acquisition.h"
#include "machine/machine.h"
#include "platform/platform.h"
#include "recorder/settings.h"

namespace tova::testing {

inline std::uint8_t input_value(std::size_t input) {
    return static_cast<std::uint8_t>(0x10 + input);
}

class SamplingFixture : public ::testing::Test {
  protected:
    void TearDown() override {
        bind_.reset();
        machine_.reset();
    }

    // `board` nullopt: nothing on the bus.
    machine::Machine& start(std::optional<machine::AdDaBoardConfig> board = default_board(),
                            bool clock_1_9968mhz = false) {
        machine::MachineConfig config;
        config.board = std::move(board);
        config.timer_clock_1_9968mhz = clock_1_9968mhz;
        bind_.reset();
        machine_ = std::make_unique<machine::Machine>(config);
        bind_ = std::make_unique<machine::CurrentMachine>(*machine_);
        reset_settings();
        reset_acquisition_state();
        return *machine_;
    }

    static machine::AdDaBoardConfig default_board() {
        machine::AdDaBoardConfig board;
        for (std::size_t n = 0; n < 8; ++n) {
            board.inputs[n].kind = machine::SignalSource::Kind::constant;
            board.inputs[n].value = input_value(n);
        }
        return board;
    }

    // Spins as a main loop would until the interrupt has counted one more tick.
    static void wait_one_tick() {
        const std::uint16_t before = acquisition.tick_count.load();
        while (acquisition.tick_count.load() == before) {
            platform::cpu_pause();
        }
    }

    std::unique_ptr<machine::Machine> machine_;
    std::unique_ptr<machine::CurrentMachine> bind_;
};

}  // namespace tova::testing
