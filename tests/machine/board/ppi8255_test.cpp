/*
 * Drives the 8255 chip model on its own, through its four registers and the strobe input of port
 * A, with no board or clock around it. Most tests begin from the board's configuration, then write
 * ports or control words and read back what a program on the bus would see. Port C is where the
 * parts meet: it mixes output bits written by the program with the handshake bits IBF A, INTE A
 * and INTR A, so many checks are made on it. The last test covers the callback through which the
 * chip tells its surroundings that port C changed.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

#include "machine/board/ppi8255.h"

namespace machine {
namespace {

// Short names for the register offsets, which keep the sequences of writes below readable.
constexpr std::uint8_t kA = Ppi8255::kPortA;
constexpr std::uint8_t kB = Ppi8255::kPortB;
constexpr std::uint8_t kC = Ppi8255::kPortC;
constexpr std::uint8_t kCtl = Ppi8255::kControl;

// Counts the chip's notifications and does nothing else. The chip gets it by pointer, so a test
// must keep it alive as long as the chip.
class CountingWiring : public Ppi8255::Wiring {
  public:
    void port_c_outputs_changed() override { ++changes; }
    int changes = 0;
};

// The board's configuration: group A mode 1 input, PC6/PC7 and PC0..PC2 outputs, INTE A on.
Ppi8255 configured(Ppi8255::Wiring* wiring = nullptr) {
    Ppi8255 ppi(wiring);
    ppi.reset();
    // The mode word has to come first: it clears INTE A, so a bit set written before it would be
    // lost.
    ppi.write(kCtl, 0xB0);
    // With bit 7 clear, a control word sets or resets one bit of port C: bits 1 to 3 give the pin
    // and bit 0 the value. 0x09 is binary 1001, so pin 4 is set, which is INTE A in this mode.
    ppi.write(kCtl, 0x09);
    return ppi;
}

TEST(Ppi8255, PowerOnEveryPortIsAnUndrivenInput) {
    Ppi8255 ppi;
    ppi.reset();
    // Mode word 0x9B makes the ports inputs, and an input that nothing drives reads as 0xFF.
    EXPECT_EQ(ppi.config().mode_word, 0x9B);
    EXPECT_EQ(ppi.read(kA), 0xFF);
    EXPECT_EQ(ppi.read(kB), 0xFF);
    EXPECT_EQ(ppi.read(kC), 0xFF);
    EXPECT_EQ(ppi.read(kCtl), 0xFF);
    ppi.write(kB, 0x5A);
    EXPECT_EQ(ppi.read(kB), 0xFF) << "an input port does not echo";
}

TEST(Ppi8255, ModeWordB0ClearsOutputsAndHandshake) {
    Ppi8255 ppi = configured();
    ppi.write(kB, 0x77);
    ppi.write(kC, 0xFF);
    ppi.strobe_a(0x42);
    // The written outputs give 0xC7 and the handshake adds 0x38 (IBF A, INTE A, INTR A). With each
    // bit at 1 beforehand, the zero read after the mode word proves that each one was cleared.
    ASSERT_EQ(ppi.read(kC), 0xFF);
    ppi.write(kCtl, 0xB0);
    EXPECT_EQ(ppi.read(kB), 0x00);
    EXPECT_EQ(ppi.read(kC), 0x00) << "outputs 0, INTE A, IBF A and INTR A cleared";
    EXPECT_FALSE(ppi.latches().inte_a);
    EXPECT_EQ(ppi.config().group_a_mode, 1);
    EXPECT_TRUE(ppi.config().port_a_input);
    EXPECT_FALSE(ppi.config().port_b_input);
    EXPECT_FALSE(ppi.config().port_c_upper_input);
    EXPECT_FALSE(ppi.config().port_c_lower_input);
}

// One control word and the whole of port C after it, so a word that disturbed a second bit would
// fail too. For example 0x0D is pin 6, value 1, and turns 0x10 into 0x50.
struct BitSetResetCase {
    std::uint8_t word;
    std::uint8_t port_c_after;  // starting from the board's configuration (0x10: INTE A only)
};

class Ppi8255BitSetReset : public ::testing::TestWithParam<BitSetResetCase> {};

// In mode 1 the set/reset of PC4 drives INTE A; PC3 and PC5 belong to the chip and ignore it.
TEST_P(Ppi8255BitSetReset, ChangesOneOutputOrInteA) {
    Ppi8255 ppi = configured();
    ASSERT_EQ(ppi.read(kC), 0x10);
    ppi.write(kCtl, GetParam().word);
    EXPECT_EQ(ppi.read(kC), GetParam().port_c_after);
}

INSTANTIATE_TEST_SUITE_P(Words, Ppi8255BitSetReset,
                         ::testing::Values(BitSetResetCase{0x01, 0x11},    // PC0 set
                                           BitSetResetCase{0x03, 0x12},    // PC1 set
                                           BitSetResetCase{0x05, 0x14},    // PC2 set
                                           BitSetResetCase{0x07, 0x10},    // PC3: INTR A, ignored
                                           BitSetResetCase{0x08, 0x00},    // PC4 reset: INTE A off
                                           BitSetResetCase{0x0B, 0x10},    // PC5: IBF A, ignored
                                           BitSetResetCase{0x0D, 0x50},    // PC6 set
                                           BitSetResetCase{0x0F, 0x90}));  // PC7 set

TEST(Ppi8255, StrobedInputHandshake) {
    Ppi8255 ppi = configured();
    EXPECT_FALSE(ppi.intr_a());
    ppi.strobe_a(0x42);
    // Mask 0x38 picks PC5 (IBF A), PC4 (INTE A) and PC3 (INTR A).
    EXPECT_EQ(ppi.read(kC) & 0x38, 0x38) << "IBF A, INTE A and INTR A";
    EXPECT_EQ(ppi.read(kA), 0x42);
    EXPECT_EQ(ppi.read(kC) & 0x38, 0x10) << "the read of port A clears IBF A and INTR A";
    EXPECT_EQ(ppi.read(kA), 0x42) << "without a new strobe port A keeps the latched value";
    ppi.strobe_a(0x43);
    ppi.strobe_a(0x44);
    EXPECT_EQ(ppi.read(kA), 0x44) << "a strobe over an unread result replaces it";
}

TEST(Ppi8255, IntrAFollowsInteA) {
    Ppi8255 ppi;
    ppi.reset();
    ppi.write(kCtl, 0xB0);
    // The strobe comes while INTE A is still off, so the byte is waiting before the interrupt is
    // enabled. Setting INTE A then raises INTR A at once without a new strobe, and resetting it
    // drops INTR A again.
    ppi.strobe_a(0x10);
    EXPECT_EQ(ppi.read(kC) & 0x28, 0x20) << "IBF A without INTE A raises no INTR A";
    ppi.write(kCtl, 0x09);
    EXPECT_EQ(ppi.read(kC) & 0x08, 0x08);
    ppi.write(kCtl, 0x08);
    EXPECT_EQ(ppi.read(kC) & 0x08, 0x00);
}

TEST(Ppi8255, StrobeInMode0IsIgnored) {
    Ppi8255 ppi;
    ppi.reset();
    ppi.strobe_a(0x42);
    EXPECT_EQ(ppi.read(kA), 0xFF);
    ppi.write(kCtl, 0xB0);
    EXPECT_FALSE(ppi.latches().ibf_a);
}

TEST(Ppi8255, PortCWriteChangesOnlyOutputPins) {
    Ppi8255 ppi = configured();
    ppi.strobe_a(0x01);  // PC3, PC5 set by the handshake
    ppi.write(kC, 0x00);
    // The write of 0x00 reaches the outputs in mask 0xC7, and the three handshake bits stay at
    // 0x38.
    EXPECT_EQ(ppi.read(kC), 0x38);
    ppi.write(kC, 0xFF);
    EXPECT_EQ(ppi.read(kC), 0xFF);
    ppi.write(kC, 0x47);  // PC6, PC2..PC0
    // 0x47 from the outputs together with 0x38 from the handshake gives 0x7F, while the latch
    // checked next holds just the output part.
    EXPECT_EQ(ppi.read(kC), 0x7F);
    EXPECT_EQ(ppi.latches().port_c_output, 0x47);
}

TEST(Ppi8255, PortBOutputLatchReadsBack) {
    Ppi8255 ppi = configured();
    // 0x5A and 0xA5 are complements, so each bit of the latch is seen at both 0 and 1 beside
    // different neighbours.
    for (const std::uint8_t value : std::initializer_list<std::uint8_t>{0x00, 0x5A, 0xA5, 0xFF}) {
        ppi.write(kB, value);
        EXPECT_EQ(ppi.read(kB), value);
    }
}

TEST(Ppi8255, Release9BMakesEveryPortAnInput) {
    Ppi8255 ppi = configured();
    ppi.write(kB, 0x5A);
    // PC6 is set and a byte strobed in first, so the release has outputs and a handshake to undo.
    ppi.write(kCtl, 0x0D);
    ppi.strobe_a(0x33);
    ppi.write(kCtl, 0x9B);
    EXPECT_EQ(ppi.read(kA), 0xFF);
    EXPECT_EQ(ppi.read(kB), 0xFF);
    EXPECT_EQ(ppi.read(kC), 0xFF);
    // An empty mask says that the chip drives no pin of port C, which lets the board tell a
    // released PC6 from one driven high. Port B's lines likewise float to 0xFF.
    EXPECT_EQ(ppi.port_c_output_mask(), 0x00);
    EXPECT_EQ(ppi.port_b_lines(), 0xFF);
}

TEST(Ppi8255, TellsTheBoardAboutEveryPortCChange) {
    CountingWiring wiring;
    Ppi8255 ppi = configured(&wiring);
    // Configuring the chip may notify as well, so the count is taken from here. The three calls
    // that follow, a port C write, a bit set and a mode word, must each add one.
    const int after_configure = wiring.changes;
    ppi.write(kC, 0x04);
    ppi.write(kCtl, 0x0D);
    ppi.write(kCtl, 0xB0);
    EXPECT_EQ(wiring.changes, after_configure + 3);
    ppi.write(kB, 0x12);
    ppi.read(kA);
    EXPECT_EQ(wiring.changes, after_configure + 3) << "port A and B accesses leave port C alone";
}

}  // namespace
}  // namespace machine
