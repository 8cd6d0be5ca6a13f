#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "acquisition/acquisition.h"
#include "host/cli/board_words.h"
#include "machine/machine.h"
#include "platform/platform.h"
#include "programs/tova/acquisition/sampling_fixture.h"
#include "recorder/settings.h"

namespace tova::testing {
namespace {

struct RotationCase {
    std::uint8_t enable_mask;
    // After each tick: the input whose conversion runs, and the scans completed so far.
    std::vector<std::uint8_t> channels;
    std::vector<std::uint16_t> scans;
};

class SamplingRotation : public SamplingFixture,
                         public ::testing::WithParamInterface<RotationCase> {};

TEST_P(SamplingRotation, ConvertsTheEnabledInputsInAscendingOrder) {
    const RotationCase c = GetParam();
    machine::Machine& m = start();
    settings.enable_mask.store(c.enable_mask);
    acquisition_start();
    for (std::size_t tick = 0; tick < c.channels.size(); ++tick) {
        wait_one_tick();
        EXPECT_EQ(acquisition.current_channel, c.channels[tick]) << "tick " << tick + 1;
        EXPECT_EQ(m.board()->selected_input(), c.channels[tick]) << "tick " << tick + 1;
        EXPECT_EQ(acquisition.scan_count.load(), c.scans[tick]) << "tick " << tick + 1;
    }
    EXPECT_EQ(acquisition.acq_status.load(), 0) << "every result was ready in time";
}

INSTANTIATE_TEST_SUITE_P(
    Masks, SamplingRotation,
    ::testing::Values(RotationCase{0xFF,
                                   {1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7, 0, 1},
                                   {0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2}},
                      RotationCase{0x00, {0, 0, 0, 0, 0}, {1, 2, 3, 4, 5}},
                      RotationCase{0x80, {7, 7, 7, 7, 7}, {0, 1, 2, 3, 4}},
                      RotationCase{0x05, {2, 0, 2, 0, 2, 0}, {0, 1, 1, 2, 2, 3}}));

TEST_F(SamplingFixture, StoresEachInputsLatestResult) {
    start();
    acquisition_start();
    for (int tick = 0; tick < 8; ++tick) {
        wait_one_tick();
    }
    for (std::size_t n = 0; n < 8; ++n) {
        EXPECT_EQ(acquisition.sample_store[n].load(), input_value(n)) << n;
    }
}

// An input switched off while it converts still has its result stored at the next tick; the
// search goes on after it. One switched on takes part from the next search on.
TEST_F(SamplingFixture, MaskChangedBetweenTicks) {
    start();
    acquisition_start();
    wait_one_tick();
    wait_one_tick();
    ASSERT_EQ(acquisition.current_channel, 2);
    settings.enable_mask.store(0x01);  // input 2 (converting now) and the others off
    wait_one_tick();
    EXPECT_EQ(acquisition.sample_store[2].load(), input_value(2));
    EXPECT_EQ(acquisition.current_channel, 0);
    EXPECT_EQ(acquisition.scan_count.load(), 1);
    settings.enable_mask.fetch_xor(0x40);  // input 6 on
    wait_one_tick();
    EXPECT_EQ(acquisition.current_channel, 6);
    wait_one_tick();
    EXPECT_EQ(acquisition.current_channel, 0);
    EXPECT_EQ(acquisition.scan_count.load(), 2);
}

TEST_F(SamplingFixture, SilentBoardSetsResultMissingAndStoresWhatPortAHolds) {
    machine::AdDaBoardConfig board = default_board();
    board.silent = true;
    start(board);
    acquisition_start();
    EXPECT_EQ(acquisition.acq_status.load(), 0) << "the echo test passes: port B answers";
    wait_one_tick();
    EXPECT_EQ(acquisition.acq_status.load(), kResultMissing);
    for (int tick = 0; tick < 8; ++tick) {
        wait_one_tick();
    }
    EXPECT_EQ(acquisition.sample_store[5].load(), 0) << "port A never latched anything";
    // The main loop clears the bit; the next tick sets it again.
    acquisition.acq_status.fetch_and(static_cast<std::uint8_t>(~kResultMissing));
    wait_one_tick();
    EXPECT_EQ(acquisition.acq_status.load(), kResultMissing);
}

TEST_F(SamplingFixture, ConversionSlowerThanATickRepeatsTheOldValue) {
    machine::AdDaBoardConfig board = default_board();
    board.conversion_time = machine::microseconds(1'500);
    start(board);
    settings.enable_mask.store(0x03);
    acquisition_start();
    wait_one_tick();  // input 0 not finished: port A still holds nothing new
    EXPECT_EQ(acquisition.acq_status.load() & kResultMissing, kResultMissing);
    EXPECT_EQ(acquisition.sample_store[0].load(), 0);
    // A start during a conversion abandons it, so no result ever arrives in time.
    for (int tick = 0; tick < 6; ++tick) {
        wait_one_tick();
    }
    EXPECT_EQ(acquisition.sample_store[0].load(), 0);
    EXPECT_EQ(acquisition.sample_store[1].load(), 0);
}

class SamplingFault : public SamplingFixture, public ::testing::WithParamInterface<const char*> {};

// A fault switched on while TOVA runs, as a script line does it: within two ticks every tick
// sets result_missing again and stores the value port A still holds, the same stale result for
// every input, never the input's own.
TEST_P(SamplingFault, SwitchedOnWhileRunningEveryTickMissesAndRepeatsPortA) {
    machine::Machine& m = start();
    acquisition_start();
    for (int tick = 0; tick < 10; ++tick) {
        wait_one_tick();
    }
    ASSERT_EQ(acquisition.acq_status.load(), 0);
    ASSERT_EQ(host::board_command(m, GetParam()), "");
    wait_one_tick();
    wait_one_tick();
    EXPECT_EQ(acquisition.acq_status.load(), kResultMissing);
    std::optional<std::uint8_t> stale;
    for (int tick = 0; tick < 3; ++tick) {
        acquisition.acq_status.fetch_and(static_cast<std::uint8_t>(~kResultMissing));
        const std::uint8_t channel = acquisition.current_channel;
        wait_one_tick();
        EXPECT_EQ(acquisition.acq_status.load(), kResultMissing) << "tick " << tick;
        const std::uint8_t stored = acquisition.sample_store[channel].load();
        EXPECT_NE(stored, input_value(channel)) << "tick " << tick;
        EXPECT_EQ(stored, stale.value_or(stored)) << "tick " << tick;
        stale = stored;
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, SamplingFault,
                         ::testing::Values("silent on", "conversion-time 1500us"));

TEST_F(SamplingFixture, NoBoardSetsBoardSilent) {
    start(std::nullopt);
    acquisition_start();
    EXPECT_EQ(acquisition.acq_status.load() & kBoardSilent, kBoardSilent);
    wait_one_tick();
    EXPECT_EQ(acquisition.sample_store[0].load(), 0xFF) << "an open bus";
}

struct ClockCase {
    bool clock_1_9968mhz;
    std::uint16_t count;
};

class SamplingClock : public SamplingFixture, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(SamplingClock, ProgramsCounter0FromTheWorkAreaBit) {
    machine::Machine& m = start(default_board(), GetParam().clock_1_9968mhz);
    m.io().start_recording();
    acquisition_start();
    const std::vector<machine::PortAccess> accesses = m.io().stop_recording();
    using K = machine::PortAccess::Kind;
    ASSERT_GE(accesses.size(), 3U);
    EXPECT_EQ(accesses[0], (machine::PortAccess{K::write, 0x77, 0x36}));
    EXPECT_EQ(accesses[1],
              (machine::PortAccess{K::write, 0x71, static_cast<std::uint8_t>(GetParam().count)}));
    EXPECT_EQ(accesses[2], (machine::PortAccess{K::write, 0x71,
                                                static_cast<std::uint8_t>(GetParam().count >> 8)}));
    EXPECT_EQ(m.timer().count0(), GetParam().count);
    EXPECT_EQ(m.timer().mode0(), 3);
    // About 1000 ticks in one second of machine time, all of them delivered to the handler.
    m.set_run_limit(machine::after_power_on(machine::seconds(1)));
    EXPECT_THROW(
        for (;;) { platform::cpu_pause(); }, machine::RunStopped);
    EXPECT_EQ(m.interrupts_delivered(0x08), 999U);
    EXPECT_EQ(acquisition.tick_count.load(), 999U);
}

INSTANTIATE_TEST_SUITE_P(Clocks, SamplingClock,
                         ::testing::Values(ClockCase{false, 2458}, ClockCase{true, 1997}));

// The whole protocol of the start: timer, board configuration with the echo test and the first
// conversion, then the 8259 mask; every write to one chip apart from the last by a delay.
TEST_F(SamplingFixture, StartProtocolAndInstalledVector) {
    machine::Machine& m = start();
    const platform::FarPointer bios = m.vector(0x08);
    m.io().start_recording();
    acquisition_start();
    const std::vector<machine::PortAccess> accesses = m.io().stop_recording();
    using K = machine::PortAccess::Kind;
    const std::vector<machine::PortAccess> expected = {
        {K::write, 0x77, 0x36}, {K::write, 0x71, 0x9A}, {K::write, 0x71, 0x09},
        {K::write, 0xD6, 0xB0}, {K::write, 0xD6, 0x09}, {K::write, 0xD6, 0x05},
        {K::read, 0xD0, 0x00},  {K::write, 0xD2, 0x5A}, {K::read, 0xD2, 0x5A},
        {K::write, 0xD2, 0x00}, {K::write, 0xD6, 0x0D}, {K::write, 0xD6, 0x0C},
        {K::read, 0x02, 0x7D},  {K::write, 0x02, 0x7C},
    };
    EXPECT_EQ(accesses, expected);
    EXPECT_EQ(m.vector(0x08), platform::interrupt_entry(&sampling_interrupt));
    EXPECT_EQ(acquisition.saved_timer_vector, bios);
    EXPECT_TRUE(m.interrupts_enabled());
}

TEST_F(SamplingFixture, HandlerProtocolPerTick) {
    machine::Machine& m = start();
    settings.enable_mask.store(0x05);
    acquisition_start();
    wait_one_tick();
    m.io().start_recording();
    wait_one_tick();
    const std::vector<machine::PortAccess> accesses = m.io().stop_recording();
    using K = machine::PortAccess::Kind;
    const std::vector<machine::PortAccess> expected = {
        {K::read, 0xD4, 0x09 | 0x20 | 0x80},  // INTR A, INTE A, IBF A as the board reports them
        {K::read, 0xD0, input_value(2)},
        {K::write, 0xD2, 0x00},
        {K::write, 0xD6, 0x0D},
        {K::write, 0xD6, 0x0C},
        {K::write, 0x00, 0x20},
    };
    ASSERT_EQ(accesses.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(accesses[i].kind, expected[i].kind) << i;
        EXPECT_EQ(accesses[i].port, expected[i].port) << i;
        if (i != 0) {
            EXPECT_EQ(accesses[i].value, expected[i].value) << i;
        }
    }
    EXPECT_EQ(accesses[0].value & 0x08, 0x08);
}

TEST_F(SamplingFixture, StopPutsEverythingBack) {
    machine::Machine& m = start();
    const platform::FarPointer bios = m.vector(0x08);
    acquisition_start();
    wait_one_tick();
    acquisition_stop();
    EXPECT_EQ(m.vector(0x08), bios);
    EXPECT_EQ(m.pic().imr() & 0x01, 0x01);
    EXPECT_EQ(m.board()->ppi().config().mode_word, 0x9B);
    EXPECT_TRUE(m.interrupts_enabled());
    EXPECT_TRUE(m.timer().running0()) << "counter 0 keeps the program's rate";
    const std::uint16_t ticks = acquisition.tick_count.load();
    for (int i = 0; i < 20'000; ++i) {
        platform::cpu_pause();
    }
    EXPECT_EQ(acquisition.tick_count.load(), ticks) << "no tick reaches the handler any more";
}

// IRQ 0 masked before the start stays masked after the stop, and one unmasked is masked too.
TEST_F(SamplingFixture, StopMasksIrq0WhateverItWasBefore) {
    machine::Machine& m = start();
    m.io().write(0x02, 0x00);
    acquisition_start();
    acquisition_stop();
    EXPECT_EQ(m.pic().imr(), 0x01);
}

TEST_F(SamplingFixture, StopWithoutStartLeavesTheVectorAlone) {
    machine::Machine& m = start();
    const platform::FarPointer bios = m.vector(0x08);
    acquisition_stop();
    EXPECT_EQ(m.vector(0x08), bios);
}

}  // namespace
}  // namespace tova::testing
