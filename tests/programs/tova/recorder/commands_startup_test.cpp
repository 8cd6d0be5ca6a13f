// TOVA's start-up as a whole: the order in which it takes the machine, and where it stands when
// the main loop has begun.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "display/display.h"
#include "host/common/machine_adapter.h"
#include "machine/machine.h"
#include "recorder/tova.h"

namespace {

using Kind = machine::PortAccess::Kind;

// Index of the first recorded access matching `match`, or the record's size when none does.
template <typename Match>
std::size_t first(const std::vector<machine::PortAccess>& record, Match match) {
    return static_cast<std::size_t>(std::find_if(record.begin(), record.end(), match) -
                                    record.begin());
}

TEST(TovaStartUpOrder, GraphicsThenBoardAndTimerThenIrq0Unmasked) {
    machine::Machine m;
    machine::CurrentMachine bind(m);
    m.io().start_recording();
    m.set_run_limit(machine::after_power_on(machine::milliseconds(300)));
    tova::tova_load();
    EXPECT_THROW(tova::tova_main(), machine::RunStopped);
    const std::vector<machine::PortAccess> record = m.io().stop_recording();

    const std::size_t colour_mode = first(record, [](const machine::PortAccess& a) {
        return a.kind == Kind::write && a.port == 0x6A;
    });
    const std::size_t timer = first(record, [](const machine::PortAccess& a) {
        return a.kind == Kind::write && a.port == 0x77;
    });
    const std::size_t board = first(record, [](const machine::PortAccess& a) {
        return a.kind == Kind::write && a.port == 0xD6;
    });
    const std::size_t unmask = first(record, [](const machine::PortAccess& a) {
        return a.kind == Kind::write && a.port == 0x02 && (a.value & 0x01) == 0;
    });
    ASSERT_LT(unmask, record.size()) << "IRQ 0 was unmasked";
    EXPECT_LT(colour_mode, timer) << "the graphic screen before the sampling";
    EXPECT_LT(board, unmask) << "the board is set up before its interrupt runs";
    EXPECT_LT(timer, unmask) << "the timer is programmed before its interrupt runs";

    // The main loop runs: the sweep has moved on and the status line stands with no warning.
    EXPECT_GT(tova::trace.trace_position, 5);
    EXPECT_GT(m.interrupts_delivered(0x08), 250U);
    EXPECT_NE(m.vector(0x23), m.bios_vector(0x23)) << "ctrl-C goes to the program's handler";
    const std::string dump = host::text_dump(m);
    EXPECT_NE(dump.find("scale:ch1=3"), std::string::npos);
}

}  // namespace
