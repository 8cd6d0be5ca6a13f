// Interrupt entry at instruction boundaries: the vector table, the interrupt flag, the 8259.
#include <gtest/gtest.h>

#include "machine/machine.h"
#include "platform/platform.h"
#include "support/test_machine.h"

namespace machine {
namespace {

using test_support::without_board;

int g_handler_calls = 0;
bool g_flag_inside = true;

void counting_handler() {
    ++g_handler_calls;
    g_flag_inside = current_machine().interrupts_enabled();
    platform::port_out(0x00, 0x20);  // EOI
}

class InterruptDelivery : public ::testing::Test {
  protected:
    InterruptDelivery() : bind_(machine_) {
        g_handler_calls = 0;
        g_flag_inside = true;
        edge_ = machine_.scheduler().add_event("edge",
                                               [this](MachineTime) { machine_.pic().raise(0); });
        machine_.pic().write(Pic8259::kMaskPort, 0x7C);  // IRQ 0 unmasked
    }
    void install() { machine_.set_vector(0x08, platform::interrupt_entry(&counting_handler)); }
    void edge_at(Duration t) { machine_.scheduler().schedule(edge_, after_power_on(t)); }
    void spin_until(Duration t) {
        while (machine_.now() < after_power_on(t)) {
            platform::cpu_pause();
        }
    }

    Machine machine_{without_board()};
    CurrentMachine bind_;
    Scheduler::EventId edge_ = 0;
};

TEST_F(InterruptDelivery, HandlerRunsWithInterruptsDisabledAndFlagComesBack) {
    install();
    edge_at(microseconds(10));
    spin_until(microseconds(20));
    EXPECT_EQ(g_handler_calls, 1);
    EXPECT_FALSE(g_flag_inside);
    EXPECT_TRUE(machine_.interrupts_enabled());
    EXPECT_EQ(machine_.interrupts_delivered(0x08), 1U);
}

TEST_F(InterruptDelivery, HeldBackWhileFlagClearThenDelivered) {
    install();
    platform::disable_interrupts();
    edge_at(microseconds(10));
    spin_until(microseconds(20));
    EXPECT_EQ(g_handler_calls, 0);
    platform::enable_interrupts();
    EXPECT_EQ(g_handler_calls, 1);
}

TEST_F(InterruptDelivery, TwoEdgesWhileFlagClearDeliverOnce) {
    install();
    platform::disable_interrupts();
    edge_at(microseconds(10));
    spin_until(microseconds(20));
    edge_at(microseconds(30));
    spin_until(microseconds(40));
    platform::enable_interrupts();
    spin_until(microseconds(60));
    EXPECT_EQ(g_handler_calls, 1);
}

// A request latched while masked or in service comes at the first boundary after the mask
// write or the EOI that lets it through, not a call later.
TEST_F(InterruptDelivery, LatchedRequestComesRightAfterTheWriteThatFreesIt) {
    install();
    platform::port_out(0x02, 0xFF);  // all masked
    edge_at(microseconds(10));
    spin_until(microseconds(20));
    EXPECT_EQ(g_handler_calls, 0);
    platform::port_out(0x02, 0x7C);
    EXPECT_EQ(g_handler_calls, 1);
    // In service (no EOI this time): a second edge waits for the EOI.
    machine_.set_vector(0x08, platform::interrupt_entry(+[] { ++g_handler_calls; }));
    edge_at(microseconds(30));
    spin_until(microseconds(40));
    EXPECT_EQ(g_handler_calls, 2);
    edge_at(microseconds(50));
    spin_until(microseconds(60));
    EXPECT_EQ(g_handler_calls, 2);
    platform::port_out(0x00, 0x20);
    EXPECT_EQ(g_handler_calls, 3);
}

TEST_F(InterruptDelivery, BootVectorIsTheBiosWhichAcknowledges) {
    EXPECT_EQ(machine_.vector(0x08), machine_.bios_vector(0x08));
    edge_at(microseconds(10));
    spin_until(microseconds(20));
    EXPECT_EQ(g_handler_calls, 0);
    EXPECT_EQ(machine_.pic().isr(), 0);  // the BIOS sent its EOI
    // After putting the program's handler in, it takes the next edge.
    install();
    edge_at(microseconds(30));
    spin_until(microseconds(40));
    EXPECT_EQ(g_handler_calls, 1);
}

TEST_F(InterruptDelivery, SameHandlerGetsTheSameFarAddress) {
    EXPECT_EQ(platform::interrupt_entry(&counting_handler),
              platform::interrupt_entry(&counting_handler));
    EXPECT_NE(platform::interrupt_entry(&counting_handler), machine_.bios_vector(0x08));
}

TEST_F(InterruptDelivery, RunLimitStopsTheProgramAtABoundary) {
    machine_.set_run_limit(after_power_on(microseconds(5)));
    EXPECT_THROW(spin_until(seconds(1)), RunStopped);
    EXPECT_GE(machine_.now() - kPowerOn, microseconds(5));
    EXPECT_LT(machine_.now() - kPowerOn, microseconds(6));
}

}  // namespace
}  // namespace machine
