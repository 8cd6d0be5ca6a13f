/*
 * Drives counter 0 of the timer through its I/O ports and checks when its edges fall in machine
 * time. A control word selects the mode, the count follows as low byte then high byte, and
 * counting starts once the high byte is in. Tests then move the clock with run_until or charge and
 * compare ticks(), next_edge() or the latched count with values worked out in whole input clocks.
 * The writes made through m.io() take no machine time here, so a counter loaded first thing has
 * its edges measured from power-on.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "machine/machine.h"
#include "machine/timer/pit8253.h"
#include "support/test_machine.h"

namespace machine {
namespace {

using test_support::run_until;
using test_support::without_board;

// The order matters: the control word stops the counter and awaits a new count, low byte first.
// 2458 is 0x099A, so 0x9A goes out before 0x09. Control 0x36 selects mode 3 and 0x34 mode 2, both
// with two-byte binary counts.
void program_counter0(Machine& m, std::uint8_t control, std::uint16_t count) {
    m.io().write(Pit8253::kControlPort, control);
    m.io().write(Pit8253::kCounter0Port, static_cast<std::uint8_t>(count));
    m.io().write(Pit8253::kCounter0Port, static_cast<std::uint8_t>(count >> 8));
}

struct RateCase {
    bool clock_1_9968mhz;
    std::uint16_t count;
    std::int64_t expected_hz;
    Duration expected_period;
};

class Pit8253Rate : public ::testing::TestWithParam<RateCase> {};

// The tick rate over a long run follows the whole-number period without drift: 2458 counts of
// 2.4576 MHz and 1997 counts of 1.9968 MHz.
TEST_P(Pit8253Rate, RaisesIrq0OncePerPeriodWithoutDrift) {
    const RateCase c = GetParam();
    MachineConfig config = without_board();
    config.timer_clock_1_9968mhz = c.clock_1_9968mhz;
    Machine m(config);
    program_counter0(m, 0x36, c.count);
    EXPECT_EQ(m.timer().period0(), c.expected_period);
    EXPECT_EQ(m.timer().count0(), c.count);
    EXPECT_EQ(m.timer().mode0(), 3);

    // The period counted in whole input clocks: edge k at exactly k * count clocks.
    const std::int64_t count = c.count;
    const std::int64_t hz = c.clock_1_9968mhz ? Pit8253::kClock1_9968MHz : Pit8253::kClock2_4576MHz;
    // The run lengths are points after power-on on one machine, not separate runs. With a count of
    // 2458 the expected ticks are 999, 9998 and 99983, each rounded down because an unfinished
    // period has raised no edge.
    for (std::int64_t seconds_run : {1, 10, 100}) {
        const MachineTime end = after_power_on(seconds(seconds_run));
        run_until(m, end);
        const std::int64_t expected = (seconds_run * hz) / count;
        EXPECT_EQ(m.timer().ticks(), static_cast<std::uint64_t>(expected)) << seconds_run << " s";
    }
    // The next edge lies exactly where whole clocks put it, not at a sum of rounded periods.
    const auto next = static_cast<std::int64_t>(m.timer().ticks()) + 1;
    // 2458 clocks last about 1,000,162,760.4 ps. Adding up periods rounded to whole picoseconds
    // would lose that fraction on each edge, which after some 100,000 edges is far more than the
    // one picosecond this comparison can see.
    EXPECT_EQ(m.timer().next_edge() - kPowerOn, clock_cycles(next * count, hz));
    EXPECT_NE(m.timer().next_edge() - kPowerOn, c.expected_period * next);
    // The rate is rounded down as well: 99983 edges in 100 s give 999 per second.
    EXPECT_EQ((100 * hz) / count / 100, c.expected_hz);
    EXPECT_EQ(m.pic().irr() & 0x01, 0x01);
}

INSTANTIATE_TEST_SUITE_P(
    Clocks, Pit8253Rate,
    ::testing::Values(RateCase{false, 2458, 999, clock_cycles(2458, 2'457'600)},
                      RateCase{true, 1997, 999, clock_cycles(1997, 1'996'800)}));

TEST(Pit8253, IdleAtBootUntilACountIsLoaded) {
    Machine m(without_board());
    run_until(m, after_power_on(seconds(1)));
    EXPECT_EQ(m.timer().ticks(), 0U);
    EXPECT_FALSE(m.timer().running0());
    EXPECT_EQ(m.timer().input_clock_hz(), Pit8253::kClock2_4576MHz);
}

TEST(Pit8253, FirstEdgeOnePeriodAfterTheHighByte) {
    Machine m(without_board());
    m.io().write(Pit8253::kControlPort, 0x36);
    m.io().write(Pit8253::kCounter0Port, 0x9A);
    run_until(m, after_power_on(milliseconds(10)));
    EXPECT_EQ(m.timer().ticks(), 0U) << "no count until the high byte is written";
    // Moves the load away from the last run_until time, so the first edge has to be measured from
    // the write of the high byte.
    m.charge(milliseconds(1));  // still before the load
    m.io().write(Pit8253::kCounter0Port, 0x09);
    const MachineTime loaded = m.now();
    const MachineTime first = loaded + clock_cycles(2458, Pit8253::kClock2_4576MHz);
    // One picosecond is the smallest step of machine time, so this and the next run pin the edge
    // to an exact instant.
    run_until(m, first - picoseconds(1));
    EXPECT_EQ(m.timer().ticks(), 0U);
    run_until(m, first);
    EXPECT_EQ(m.timer().ticks(), 1U);
}

TEST(Pit8253, ControlWordStopsTheCounterAndANewCountRestartsIt) {
    Machine m(without_board());
    program_counter0(m, 0x36, 2458);
    run_until(m, after_power_on(milliseconds(5)));
    const std::uint64_t before = m.timer().ticks();
    // The period is slightly over 1 ms, so the fifth edge would come at about 5.0008 ms, just
    // after this point.
    EXPECT_EQ(before, 4U);
    // No count follows this control word, so the counter stays stopped while the ticks already
    // counted are kept.
    m.io().write(Pit8253::kControlPort, 0x36);
    run_until(m, after_power_on(milliseconds(50)));
    EXPECT_EQ(m.timer().ticks(), before);
    EXPECT_FALSE(m.timer().running0());
}

TEST(Pit8253, ReloadWhileRunningTakesEffectAtTheEndOfThePeriod) {
    Machine m(without_board());
    program_counter0(m, 0x34, 2458);  // mode 2
    const Duration old_period = clock_cycles(2458, Pit8253::kClock2_4576MHz);
    // A new count without a control word leaves the running period alone. 4916 is twice 2458, so
    // an immediate reload would give no tick after one old period, and an ignored one would give a
    // second tick too early.
    m.io().write(Pit8253::kCounter0Port, static_cast<std::uint8_t>(4916 & 0xFF));
    m.io().write(Pit8253::kCounter0Port, static_cast<std::uint8_t>(4916 >> 8));
    run_until(m, after_power_on(old_period));
    EXPECT_EQ(m.timer().ticks(), 1U);
    EXPECT_EQ(m.timer().count0(), 4916U);
    run_until(m, after_power_on(old_period + clock_cycles(4916, Pit8253::kClock2_4576MHz)) -
                     picoseconds(1));
    EXPECT_EQ(m.timer().ticks(), 1U);
    run_until(m, after_power_on(old_period + clock_cycles(4916, Pit8253::kClock2_4576MHz)));
    EXPECT_EQ(m.timer().ticks(), 2U);
}

TEST(Pit8253, LatchedCountReadsLowThenHigh) {
    Machine m(without_board());
    program_counter0(m, 0x34, 1000);  // mode 2, counts down by one per clock
    // 100 input clocks later.
    m.charge(clock_cycles(100, Pit8253::kClock2_4576MHz));
    // The latch freezes 1000 - 100 = 900 while the counter runs on. 50 clocks later the live count
    // is 850, yet the two reads return 0x84 and 0x03, which make 900.
    m.io().write(Pit8253::kControlPort, 0x00);  // latch counter 0
    m.charge(clock_cycles(50, Pit8253::kClock2_4576MHz));
    const std::uint8_t low = m.io().read(Pit8253::kCounter0Port);
    const std::uint8_t high = m.io().read(Pit8253::kCounter0Port);
    EXPECT_EQ(low | (high << 8), 900);
}

TEST(Pit8253, StateReportsCountModePeriodAndTicks) {
    MachineConfig config = without_board();
    config.timer_clock_1_9968mhz = true;
    Machine m(config);
    program_counter0(m, 0x36, 1997);
    run_until(m, after_power_on(milliseconds(3)));
    const nlohmann::json s = m.timer().state();
    EXPECT_EQ(s["count"], 1997);
    EXPECT_EQ(s["mode"], 3);
    EXPECT_EQ(s["period_ps"], clock_cycles(1997, 1'996'800).count());
    // At 3 ms two edges have passed; the third is due at about 3.0003 ms.
    EXPECT_EQ(s["ticks"], 2);
    EXPECT_EQ(s["input_clock_hz"], 1'996'800);
}

}  // namespace
}  // namespace machine
