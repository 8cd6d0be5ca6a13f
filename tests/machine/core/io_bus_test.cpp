#include "machine/io_bus.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "machine/machine.h"
#include "platform/platform.h"
#include "support/test_machine.h"

namespace machine {
namespace {

class Latch final : public IoDevice {
  public:
    std::uint8_t value = 0x42;
    std::uint8_t read(std::uint16_t) override { return value; }
    void write(std::uint16_t, std::uint8_t v) override { value = v; }
};

TEST(IoBus, UnmappedPortsReadAsOpenBus) {
    IoBus bus;
    EXPECT_EQ(bus.read(0x00D0), 0xFF);
    bus.write(0x00D0, 0x12);  // goes nowhere
    EXPECT_EQ(bus.read(0x00D0), 0xFF);
}

TEST(IoBus, MappedDeviceAnswersOnlyItsPorts) {
    IoBus bus;
    Latch latch;
    bus.map(0x10D0, &latch);
    EXPECT_EQ(bus.read(0x10D0), 0x42);
    EXPECT_EQ(bus.read(0x00D0), 0xFF);
    bus.unmap_device(&latch);
    EXPECT_EQ(bus.read(0x10D0), 0xFF);
}

TEST(IoBus, RecordsAccessesInOrderWithReadValues) {
    IoBus bus;
    Latch latch;
    bus.map(0x7C, &latch);
    bus.start_recording();
    bus.write(0x7C, 0xC0);
    (void)bus.read(0x7C);
    (void)bus.read(0x7E);
    const auto record = bus.stop_recording();
    const std::vector<PortAccess> expected{{PortAccess::Kind::write, 0x7C, 0xC0},
                                           {PortAccess::Kind::read, 0x7C, 0xC0},
                                           {PortAccess::Kind::read, 0x7E, 0xFF}};
    EXPECT_EQ(record, expected);
}

// Each port that nothing decodes is logged at its first access only, reads and writes alike; a
// mapped port never is.
TEST(IoBus, LogsTheFirstAccessToEachUnmappedPort) {
    IoBus bus;
    Latch latch;
    bus.map(0x7C, &latch);
    bus.write(0x00D6, 0xB0);
    (void)bus.read(0x00D0);
    (void)bus.read(0x00D6);
    bus.write(0x00D0, 0x12);
    (void)bus.read(0x7C);
    bus.write(0x7C, 0x80);
    const std::vector<PortAccess> expected{{PortAccess::Kind::write, 0x00D6, 0xB0},
                                           {PortAccess::Kind::read, 0x00D0, 0xFF}};
    EXPECT_EQ(bus.unmapped_accesses(), expected);
}

// The ports the model ignores on purpose read as the open bus and stay out of the log, which
// the state dump shows beside the list of ignored ports.
TEST(IoBus, IgnoredPortsStayOutOfTheStateDumpsLog) {
    Machine machine(test_support::without_board());
    for (const IgnoredPort& ignored : kIgnoredPorts) {
        machine.io().write(ignored.port, 0x01);
        EXPECT_EQ(machine.io().read(ignored.port), 0xFF) << ignored.why;
    }
    machine.io().write(0x00D6, 0xB0);
    const nlohmann::json io = machine.state()["io"];
    ASSERT_EQ(io["unmapped"].size(), 1U);
    EXPECT_EQ(io["unmapped"][0]["port"], "0x00D6");
    EXPECT_EQ(io["unmapped"][0]["first"], "write");
    EXPECT_EQ(io["unmapped"][0]["value"], "0xB0");
    ASSERT_EQ(io["ignored"].size(), kIgnoredPorts.size());
    EXPECT_EQ(io["ignored"][1]["port"], "0x00A6");
}

// The GRCG's ports reach the planes without the bus's table only while the planes decode both
// and nothing records: a device mapped in front of one of them gets its writes, and a recording
// sees every write.
TEST(IoBus, GrcgPortsGoWhereTheBusMapsThemAndAreRecorded) {
    Machine machine(test_support::without_board());
    CurrentMachine bind(machine);
    const GraphicPlanes& planes = machine.graphics().planes();
    Latch latch;
    struct Case {
        const char* what;
        std::uint16_t port_in_front;  // 0: none
        bool recording;
    };
    for (const Case& c : {Case{"planes", 0, false}, Case{"recording", 0, true},
                          Case{"device at the mode port", GraphicPlanes::kModePort, false},
                          Case{"device at the tile port", GraphicPlanes::kTilePort, false}}) {
        SCOPED_TRACE(c.what);
        GraphicPlanes& direct = machine.graphics().planes();
        direct.write(GraphicPlanes::kModePort, 0x00);
        for (int k = 0; k < 4; ++k) {
            direct.write(GraphicPlanes::kTilePort, 0x00);
        }
        direct.write(GraphicPlanes::kModePort, 0x00);
        latch.value = 0x42;
        if (c.port_in_front != 0) {
            machine.io().map(c.port_in_front, &latch);
        }
        if (c.recording) {
            machine.io().start_recording();
        }
        platform::port_out(GraphicPlanes::kModePort, 0x80);
        platform::port_out(GraphicPlanes::kTilePort, 0x5A);
        const bool mode_to_latch = c.port_in_front == GraphicPlanes::kModePort;
        const bool tile_to_latch = c.port_in_front == GraphicPlanes::kTilePort;
        EXPECT_EQ(planes.grcg_mode(), mode_to_latch ? 0x00 : 0x80);
        EXPECT_EQ(planes.grcg_tiles()[0], tile_to_latch ? 0x00 : 0x5A);
        EXPECT_EQ(latch.value, mode_to_latch ? 0x80 : tile_to_latch ? 0x5A : 0x42);
        if (c.recording) {
            const std::vector<PortAccess> expected{
                {PortAccess::Kind::write, GraphicPlanes::kModePort, 0x80},
                {PortAccess::Kind::write, GraphicPlanes::kTilePort, 0x5A}};
            EXPECT_EQ(machine.io().stop_recording(), expected);
        }
        direct.map(machine.io());
    }
}

}  // namespace
}  // namespace machine
