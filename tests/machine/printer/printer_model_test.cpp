// The printer behind INT 1Ah: bytes kept, its pace in machine time, no printer. Its file is the
// host's (tests/host/printer_capture_test.cpp).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "machine/costs.h"
#include "machine/machine.h"
#include "platform/platform.h"
#include "support/test_machine.h"

namespace {

using test_support::without_board;

TEST(PrinterModel, HashTellsStreamsApart) {
    machine::Machine a(without_board());
    machine::Machine b(without_board());
    {
        machine::CurrentMachine bind(a);
        platform::printer_bios_send(0x01);
        platform::printer_bios_send(0x02);
    }
    {
        machine::CurrentMachine bind(b);
        platform::printer_bios_send(0x02);
        platform::printer_bios_send(0x01);
    }
    EXPECT_NE(a.printer().hash(), b.printer().hash());
    EXPECT_NE(a.printer().state()["hash_fnv1a64"], b.printer().state()["hash_fnv1a64"]);
}

TEST(PrinterModel, EachByteAfterTheFirstWaitsForThePrinter) {
    struct Case {
        std::int64_t bytes_per_second;
        int count;
    };
    for (const Case c : {Case{2000, 1}, Case{2000, 10}, Case{1000, 5}, Case{100000, 3}}) {
        machine::MachineConfig config = without_board();
        config.printer.bytes_per_second = c.bytes_per_second;
        machine::Machine m(config);
        machine::CurrentMachine bind(m);
        for (int i = 0; i < c.count; ++i) {
            platform::printer_bios_send(0x55);
        }
        // The first call's BIOS overhead, then one byte time per further byte: the printer takes
        // a byte as soon as it is free, and the BIOS overhead of the next call overlaps the wait.
        const machine::Duration expected =
            machine::costs::kBiosCall + machine::clock_cycles(c.count - 1, c.bytes_per_second);
        EXPECT_EQ(m.now() - machine::kPowerOn, expected)
            << c.bytes_per_second << " B/s, " << c.count << " bytes";
    }
}

// A page ends at an FF between commands, never at a 0x0C among image bytes or arguments.
TEST(PrinterModel, PageEndsAtAnFfOutsideImageData) {
    struct Case {
        const char* name;
        std::string stream;
        std::vector<std::size_t> page_ends;  // bytes taken when each page ended
    };
    const std::string ff = "\x0C";
    const std::vector<Case> cases = {
        {"plain FF", "AB" + ff + "C" + ff, {3, 5}},
        {"8-dot image", "\x1BS0002" + ff + ff + ff, {9}},
        {"24-dot image", "\x1BJ0001" + ff + ff + ff + ff, {10}},
        {"line pitch", "\x1BT" + ff + ff + ff, {5}},
        {"one-letter command",
         "\x1B"
         "A" +
             ff,
         {3}},
    };
    for (const Case& c : cases) {
        machine::MachineConfig config = without_board();
        std::vector<std::size_t> ends;
        config.printer.on_page_end = [&ends](const std::vector<std::uint8_t>& bytes) {
            ends.push_back(bytes.size());
        };
        machine::Machine m(config);
        machine::CurrentMachine bind(m);
        for (const char byte : c.stream) {
            platform::printer_bios_send(static_cast<std::uint8_t>(byte));
        }
        EXPECT_EQ(ends, c.page_ends) << c.name;
    }
}

TEST(PrinterModel, TimedEventsRunWhileTheBiosWaits) {
    machine::Machine m(without_board());
    machine::CurrentMachine bind(m);
    std::vector<machine::MachineTime> fired;
    const auto id = m.scheduler().add_event(
        "probe", [&](machine::MachineTime deadline) { fired.push_back(deadline); });
    m.scheduler().schedule(id, machine::after_power_on(machine::microseconds(200)));
    platform::printer_bios_send(0x01);
    platform::printer_bios_send(0x02);  // waits until 510 us
    ASSERT_EQ(fired.size(), 1U);
    EXPECT_EQ(fired[0], machine::after_power_on(machine::microseconds(200)));
}

TEST(PrinterModel, NoPrinterTimesOutAtOnce) {
    machine::MachineConfig config = without_board();
    config.printer.attached = false;
    machine::Machine m(config);
    machine::CurrentMachine bind(m);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(platform::printer_bios_send(0x41), machine::kPrinterTimeOut);
    }
    EXPECT_EQ(m.now() - machine::kPowerOn, 100 * machine::costs::kBiosCall);
    EXPECT_TRUE(m.printer().bytes().empty());
    EXPECT_EQ(m.printer().state()["attached"], false);
}

}  // namespace
