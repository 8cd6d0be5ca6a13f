// Several machines, one current at a time: each keeps its own time and its own planes whichever
// is current, and the platform calls reach only the current one.
#include <gtest/gtest.h>

#include "machine/costs.h"
#include "machine/machine.h"
#include "platform/platform.h"
#include "support/test_machine.h"

namespace machine {
namespace {

using test_support::without_board;

void pauses(int n) {
    for (int i = 0; i < n; ++i) {
        platform::cpu_pause();
    }
}

TEST(CurrentMachine, EachMachineKeepsItsOwnTimeAcrossTurns) {
    Machine first(without_board());
    Machine second(without_board());
    const Duration pause = costs::kCpuPause;
    {
        CurrentMachine bind_first(first);
        pauses(3);
        {
            CurrentMachine bind_second(second);
            pauses(5);
            // A machine that is not current still reads its own time.
            EXPECT_EQ(first.now(), after_power_on(3 * pause));
            EXPECT_EQ(second.now(), after_power_on(5 * pause));
        }
        pauses(2);
        EXPECT_EQ(second.now(), after_power_on(5 * pause));
    }
    // Time charged directly on a machine that is not current stays its own as well.
    second.charge(pause);
    {
        CurrentMachine bind_second(second);
        pauses(1);
    }
    EXPECT_EQ(first.now(), after_power_on(5 * pause));
    EXPECT_EQ(second.now(), after_power_on(7 * pause));
}

// The run limit of each machine stops only its own program, also after the other had a turn.
TEST(CurrentMachine, RunLimitHoldsAfterAnotherMachinesTurn) {
    Machine first(without_board());
    Machine second(without_board());
    first.set_run_limit(after_power_on(microseconds(10)));
    CurrentMachine bind_first(first);
    {
        CurrentMachine bind_second(second);
        pauses(1000);
    }
    EXPECT_THROW(
        {
            while (true) {
                platform::cpu_pause();
            }
        },
        RunStopped);
    EXPECT_GE(first.now(), after_power_on(microseconds(10)));
    EXPECT_LT(first.now(), after_power_on(microseconds(10)) + costs::kCpuPause);
}

// Stores and the GRCG's registers go to the current machine's planes only.
TEST(CurrentMachine, StoresAndGrcgWritesReachOnlyTheCurrentPlanes) {
    Machine first(without_board());
    Machine second(without_board());
    {
        CurrentMachine bind_first(first);
        platform::port_out(GraphicPlanes::kModePort, 0xC0);  // on, every plane
        for (int k = 0; k < 4; ++k) {
            platform::port_out(GraphicPlanes::kTilePort, 0xFF);
        }
        {
            CurrentMachine bind_second(second);
            platform::poke_byte(platform::kPlane0Segment, 0x10, 0x81);
        }
        platform::poke_byte(platform::kPlane0Segment, 0x20, 0x18);
    }
    EXPECT_EQ(first.graphics().planes().quad(0x10), 0U);
    EXPECT_EQ(first.graphics().planes().quad(0x20), 0x18181818U);
    EXPECT_EQ(second.graphics().planes().plane(0)[0x10], 0x81);
    EXPECT_EQ(second.graphics().planes().quad(0x10), 0x81U);
    EXPECT_EQ(second.graphics().planes().grcg_mode(), 0x00);
}

}  // namespace
}  // namespace machine
