/*
 * Drives the interrupt controller on its own, with no machine or bus around it, through the steps
 * an interrupt takes. raise() latches a request, pending() names the line that may be delivered,
 * acknowledge() puts that line in service, and an EOI written to the command port ends the
 * service. The tests set the mask themselves after reset(), because the boot mask would hide IRQ
 * 0.
 */
#include "machine/pic8259.h"

#include <functional>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace machine {
namespace {

TEST(Pic8259, BootMaskHoldsBackIrq0) {
    Pic8259 pic;
    pic.reset();
    // 0x7D has bits 1 and 7 clear, so just those lines are open. Writing 0x7C also clears bit 0,
    // and the request raised under the mask appears without a second raise(): masking hides a
    // request but does not drop it.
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
    // A request is one latched bit, not a count, so the single acknowledge() uses up both edges.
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

// What is delivered: the lowest unmasked request, unless a line of equal or higher priority
// (lower number) is in service; a line in service below the request does not block it.
TEST(Pic8259, PendingTakesTheHighestPriorityNotBlockedByService) {
    struct Case {
        std::vector<int> in_service;  // acknowledged first, in this order
        std::vector<int> requested;
        std::uint8_t mask;
        std::optional<int> expected;
    };
    const std::vector<Case> cases{
        {{}, {}, 0x00, std::nullopt},     {{}, {7}, 0x00, 7},
        {{}, {5, 2, 6}, 0x00, 2},         {{}, {5, 2, 6}, 0x04, 5},
        {{}, {5, 2}, 0x24, std::nullopt}, {{4}, {6}, 0x00, std::nullopt},
        {{4}, {4}, 0x00, std::nullopt},   {{4}, {3}, 0x00, 3},
        {{6, 1}, {0}, 0x00, 0},           {{6, 1}, {2}, 0x00, std::nullopt},
        {{7}, {0}, 0x01, std::nullopt},
    };
    for (const Case& c : cases) {
        Pic8259 pic;
        pic.reset();
        pic.write(Pic8259::kMaskPort, 0x00);
        for (int line : c.in_service) {
            pic.raise(line);
            pic.acknowledge(line);
        }
        pic.write(Pic8259::kMaskPort, c.mask);
        for (int line : c.requested) {
            pic.raise(line);
        }
        EXPECT_EQ(pic.pending(), c.expected)
            << "isr " << int{pic.isr()} << " irr " << int{pic.irr()} << " mask " << int{c.mask};
        EXPECT_EQ(pic.requesting(), c.expected.has_value());
    }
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
    // The steps share one controller, so their order matters. IRQ 3 and the second IRQ 0 are both
    // latched behind the IRQ 0 in service, which is why the EOI alone raises the line again.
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
    // The leading false is the low level at the start. The two steps that leave the line low after
    // the acknowledge add no entry.
    EXPECT_EQ(listener.levels, (std::vector<bool>{false, true, false, true, false, true, false}));
}

}  // namespace
}  // namespace machine
