#include "machine/pic8259.h"

#include <functional>
#include <vector>

#include <gtest/gtest.h>

namespace machine {
namespace {

TEST(Pic8259, BootMaskHoldsBackIrq0) {
    Pic8259 pic;
    pic.reset();
    EXPECT_EQ(pic.read(Pic8259::kMaskPort), 0x7D);
    pic.raise(0);
    EXPECT_FALSE(pic.pending().has_value());
    pic.write(Pic8259::kMaskPort, 0x7C);
    EXPECT_EQ(pic.pending(), 0);
}

TEST(Pic8259, InServiceBlocksUntilNonSpecificEoi) {
    Pic8259 pic;
    pic.reset();
    pic.write(Pic8259::kMaskPort, 0x00);
    pic.raise(0);
    EXPECT_EQ(pic.acknowledge(0), 0x08);
    pic.raise(0);
    EXPECT_FALSE(pic.pending().has_value());  // IRQ 0 in service
    pic.write(Pic8259::kCommandPort, 0x20);
    EXPECT_EQ(pic.pending(), 0);
}

TEST(Pic8259, SecondEdgeWhileLatchedIsLost) {
    Pic8259 pic;
    pic.reset();
    pic.write(Pic8259::kMaskPort, 0x00);
    pic.raise(0);
    pic.raise(0);
    pic.acknowledge(0);
    pic.write(Pic8259::kCommandPort, 0x20);
    EXPECT_FALSE(pic.pending().has_value());
}

TEST(Pic8259, LowerLineHasPriorityAndOcw3SelectsIsr) {
    Pic8259 pic;
    pic.reset();
    pic.write(Pic8259::kMaskPort, 0x00);
    pic.raise(3);
    pic.raise(1);
    EXPECT_EQ(pic.pending(), 1);
    pic.acknowledge(1);
    pic.write(Pic8259::kCommandPort, 0x0B);  // OCW3: read ISR
    EXPECT_EQ(pic.read(Pic8259::kCommandPort), 0x02);
    pic.write(Pic8259::kCommandPort, 0x0A);  // OCW3: read IRR
    EXPECT_EQ(pic.read(Pic8259::kCommandPort), 0x08);
}

// The INT line follows what `pending` would deliver, and the listener hears each change once.
TEST(Pic8259, IntLineFollowsRequestMaskAndService) {
    struct Listener final : Pic8259::Output {
        void int_changed(bool requesting) override { levels.push_back(requesting); }
        std::vector<bool> levels;
    } listener;
    Pic8259 pic;
    pic.reset();
    pic.attach_output(&listener);
    struct Step {
        const char* what;
        std::function<void()> act;
        bool requesting;
    };
    const std::vector<Step> steps{
        {"boot mask holds IRQ 0 back", [&] { pic.raise(0); }, false},
        {"unmasked", [&] { pic.write(Pic8259::kMaskPort, 0x7C); }, true},
        {"masked again", [&] { pic.write(Pic8259::kMaskPort, 0xFF); }, false},
        {"unmasked again", [&] { pic.write(Pic8259::kMaskPort, 0x00); }, true},
        {"acknowledged", [&] { pic.acknowledge(0); }, false},
        {"lower priority waits behind IRQ 0", [&] { pic.raise(3); }, false},
        {"higher priority cannot come either", [&] { pic.raise(0); }, false},
        {"EOI lets IRQ 0 in", [&] { pic.write(Pic8259::kCommandPort, 0x20); }, true},
        {"ICW1 clears the request", [&] { pic.write(Pic8259::kCommandPort, 0x11); }, false},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(pic.requesting(), step.requesting) << step.what;
    }
    EXPECT_EQ(listener.levels, (std::vector<bool>{false, true, false, true, false, true, false}));
}

}  // namespace
}  // namespace machine
