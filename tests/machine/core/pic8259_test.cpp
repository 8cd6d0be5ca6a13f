#include "machine/pic8259.h"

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

}  // namespace
}  // namespace machine
