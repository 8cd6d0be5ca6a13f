// Consecutive writes to the GRCG and GDC ports are kept apart by the I/O recovery delay: a spy on
// the ports notes the machine time of every write and hands it on to the device.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "gfx_fixture.h"
#include "machine/costs.h"

namespace gfx_test {
namespace {

struct TimedWrite {
    std::uint16_t port = 0;
    std::uint8_t value = 0;
    machine::MachineTime time{};
};

class PortSpy final : public machine::IoDevice {
  public:
    PortSpy(machine::Machine& m, machine::IoDevice& device, std::vector<std::uint16_t> ports)
        : machine_(m), device_(device) {
        for (const std::uint16_t port : ports) {
            m.io().map(port, this);
        }
    }
    std::uint8_t read(std::uint16_t port) override { return device_.read(port); }
    void write(std::uint16_t port, std::uint8_t value) override {
        writes.push_back({port, value, machine_.now()});
        device_.write(port, value);
    }
    std::vector<TimedWrite> writes;

  private:
    machine::Machine& machine_;
    machine::IoDevice& device_;
};

// A port write followed at once by another, with only the recovery delay between them.
constexpr machine::Duration kSpacing = machine::costs::kPortAccess + machine::costs::kIoDelay;

// Writes that follow the previous one back to back (no memory access or status poll between
// them) must still be the recovery delay apart.
void expect_spaced(const std::vector<TimedWrite>& writes, const char* what) {
    ASSERT_GE(writes.size(), 2U) << what;
    for (std::size_t i = 1; i < writes.size(); ++i) {
        EXPECT_GE(writes[i].time - writes[i - 1].time, kSpacing)
            << what << ": write " << i << " to port 0x" << std::hex << writes[i].port;
    }
}

TEST(RecoveryDelay, GrcgWritesOfEveryOperationThatSelectsAColour) {
    struct Case {
        const char* what;
        std::function<void()> operation;
        std::size_t port_writes;  // selection 5, bracket 1 or 2
    };
    const Case cases[] = {
        {"point",
         [] {
             tova::gfx_draw_point({5, 5, 3});
         },
         7},
        {"line off the screen",
         [] {
             tova::gfx_erase_line({0, 0, 640, 0, 0x0F});
         },
         6},
        {"character off the screen",
         [] {
             tova::gfx_draw_char({0, 400, 0x31, 6});
         },
         6},
        {"character",
         [] {
             tova::gfx_draw_char({8, 8, 0x31, 9});
         },
         7},
    };
    for (const Case& c : cases) {
        GfxMachine gfx(true);
        PortSpy spy(gfx.machine(), gfx.planes(), {0x7C, 0x7E});
        c.operation();
        // The writes of the colour selection and the bracket that follows it (the last write,
        // closing the bracket, comes after the pixels for the operations that draw).
        std::vector<TimedWrite> writes = spy.writes;
        ASSERT_EQ(writes.size(), c.port_writes) << c.what;
        writes.resize(6);
        expect_spaced(writes, c.what);
    }
}

TEST(RecoveryDelay, GdcCommandAndParametersOfTheScroll) {
    GfxMachine gfx(true);
    PortSpy spy(gfx.machine(), gfx.machine().graphics().gdc(), {0xA0, 0xA2});
    tova::gfx_scroll(1);
    ASSERT_EQ(spy.writes.size(), 5U);
    EXPECT_EQ(spy.writes[0].port, 0xA2);
    expect_spaced(spy.writes, "scroll");
}

}  // namespace
}  // namespace gfx_test
