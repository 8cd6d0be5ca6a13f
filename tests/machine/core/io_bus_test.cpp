#include "machine/io_bus.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace machine
