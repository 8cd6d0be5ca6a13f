#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/cli/board_words.h"
#include "machine/board/ad_da_board.h"
#include "machine/machine.h"

#include "board_rig.h"

namespace machine {
namespace {

struct TimingCase {
    const char* setting;  // empty: the default conversion time
    Duration conversion_time;
};

class ConversionTiming : public ::testing::TestWithParam<TimingCase> {};

// PC3 rises exactly one conversion time after the start pulse, and port A then holds the input's
// code; the read of port A clears PC3 again.
TEST_P(ConversionTiming, Pc3RisesOneConversionTimeAfterTheStart) {
    AdDaBoardConfig config = constant_inputs();
    if (*GetParam().setting != '\0') {
        ASSERT_EQ(host::apply_board_words(config, GetParam().setting), "");
    }
    Rig rig(config);
    rig.advance(microseconds(5));
    rig.configure();
    rig.in(0);
    rig.start(3);
    EXPECT_TRUE(rig.board().converting());
    rig.advance(GetParam().conversion_time - picoseconds(1));
    EXPECT_FALSE(rig.pc3());
    rig.advance(picoseconds(1));
    EXPECT_TRUE(rig.pc3());
    EXPECT_FALSE(rig.board().converting());
    EXPECT_EQ(rig.in(0), 0x40);
    EXPECT_FALSE(rig.pc3());
    rig.advance(GetParam().conversion_time * 3);
    EXPECT_FALSE(rig.pc3()) << "one start gives one result";
    EXPECT_EQ(rig.in(0), 0x40);
}

INSTANTIATE_TEST_SUITE_P(Times, ConversionTiming,
                         ::testing::Values(TimingCase{"", microseconds(20)},
                                           TimingCase{"conversion-time 2ms", milliseconds(2)},
                                           TimingCase{"conversion-time 1.5us", nanoseconds(1500)}));

// The input number is taken from port B at the rising edge of PC6, so port B may change during
// and right after the pulse (boardtest puts a D/A value there at once).
TEST(AdDaBoard, InputNumberIsLatchedAtTheRisingEdgeOfPc6) {
    Rig rig(constant_inputs());
    rig.configure();
    rig.out(1, 2);
    rig.out(3, 0x0D);
    rig.out(1, 5);
    rig.out(3, 0x0C);
    rig.out(1, 0xFF);
    rig.advance(microseconds(20));
    ASSERT_TRUE(rig.pc3());
    EXPECT_EQ(rig.in(0), 0x30);
    EXPECT_EQ(rig.board().selected_input(), 2);
}

// The input is sampled when the conversion starts (the falling edge of PC6), not at its end.
TEST(AdDaBoard, InputIsSampledAtTheConversionStart) {
    AdDaBoardConfig config;
    ASSERT_EQ(host::apply_board_words(config, "input 0=square:1"), "");  // falls at 0.5 s
    Rig rig(config);
    rig.advance(milliseconds(500) - microseconds(20));
    rig.configure();
    rig.start(0);  // falling edge of PC6 at 0.5 s - 20 us, the end at 0.5 s
    rig.advance(microseconds(40));
    ASSERT_TRUE(rig.pc3());
    EXPECT_EQ(rig.in(0), 255);
    rig.start(0);
    rig.advance(microseconds(20));
    EXPECT_EQ(rig.in(0), 0);
}

// A start during a conversion abandons it: the result comes one conversion time after the latest
// start and belongs to the latest input.
TEST(AdDaBoard, NewStartDuringAConversionBeginsAnew) {
    Rig rig(constant_inputs());
    rig.configure();
    rig.start(1);
    rig.advance(microseconds(10));
    rig.start(6);
    rig.advance(microseconds(10));
    EXPECT_FALSE(rig.pc3());
    rig.advance(microseconds(10) - picoseconds(1));
    EXPECT_FALSE(rig.pc3());
    rig.advance(picoseconds(1));
    EXPECT_TRUE(rig.pc3());
    EXPECT_EQ(rig.in(0), 0x70);
    const nlohmann::json state = rig.board().state();
    EXPECT_EQ(state["conversion"]["started"], 2);
    EXPECT_EQ(state["conversion"]["abandoned"], 1);
}

// Collects what the board reports.
class ConversionLog final : public ConversionListener {
  public:
    void conversion_completed(const Conversion& conversion) override { log.push_back(conversion); }
    std::vector<Conversion> log;
};

// A result is reported once, when it is strobed, with the time its input was sampled; an
// abandoned conversion and a silent board's result are never reported.
TEST(AdDaBoard, ReportsEachStrobedResultWithItsSamplingTime) {
    Rig rig(constant_inputs());
    ConversionLog listener;
    rig.board().set_conversion_listener(&listener);
    rig.configure();
    rig.advance(microseconds(5));
    rig.start(2);
    const MachineTime first_start = rig.machine().now();
    rig.advance(microseconds(5));
    rig.start(3);  // abandons the conversion of input 2
    const MachineTime second_start = rig.machine().now();
    EXPECT_TRUE(listener.log.empty()) << "nothing is reported before the result is strobed";
    rig.advance(microseconds(40));
    ASSERT_EQ(listener.log.size(), 1U);
    EXPECT_GT(second_start, first_start);
    EXPECT_EQ(listener.log[0].sampled_at, second_start);
    EXPECT_EQ(listener.log[0].input, 3);
    EXPECT_EQ(listener.log[0].code, 0x40);

    ASSERT_EQ(host::board_command(rig.machine(), "silent on"), "");
    rig.start(5);
    rig.advance(microseconds(40));
    EXPECT_EQ(listener.log.size(), 1U) << "a silent board strobes nothing";
}

// Each input's last, lowest and highest strobed result, for the host's panel; a reset starts
// lowest and highest anew from the next result and keeps the last.
TEST(AdDaBoard, KeepsEachInputsLastLowestAndHighestResult) {
    Rig rig(constant_inputs());
    rig.configure();
    const auto convert = [&](int input, const std::string& source) {
        ASSERT_EQ(
            host::board_command(rig.machine(), "input " + std::to_string(input) + "=" + source),
            "");
        rig.start(static_cast<std::uint8_t>(input));
        rig.advance(microseconds(40));
    };
    EXPECT_EQ(rig.board().readings(1).conversions, 0U);
    convert(1, "const:100");
    convert(1, "const:7");
    convert(1, "const:250");
    convert(1, "const:60");
    const InputReadings& one = rig.board().readings(1);
    EXPECT_EQ(one.last, 60);
    EXPECT_EQ(one.lowest, 7);
    EXPECT_EQ(one.highest, 250);
    EXPECT_EQ(one.conversions, 4U);
    EXPECT_EQ(one.interval, microseconds(40)) << "from one start to the next";
    EXPECT_EQ(rig.board().readings(2).conversions, 0U) << "only the input converted";

    rig.start(1);
    rig.advance(microseconds(5));
    rig.start(2);  // abandons the conversion of input 1
    rig.advance(microseconds(40));
    EXPECT_EQ(rig.board().readings(1).conversions, 4U);
    EXPECT_EQ(rig.board().readings(2).last, 0x30);

    rig.board().reset_readings();
    EXPECT_EQ(rig.board().readings(1).last, 60);
    EXPECT_EQ(rig.board().readings(1).conversions, 0U);
    EXPECT_TRUE(rig.board().readings(1).converted) << "the timing outlives a reset";
    convert(1, "const:90");
    EXPECT_EQ(rig.board().readings(1).lowest, 90);
    EXPECT_EQ(rig.board().readings(1).highest, 90);

    ASSERT_EQ(host::board_command(rig.machine(), "silent on"), "");
    convert(1, "const:3");
    EXPECT_EQ(rig.board().readings(1).last, 90) << "a silent board strobes nothing";
}

TEST(AdDaBoard, SilentBoardNeverSetsPc3) {
    AdDaBoardConfig config = constant_inputs();
    Rig rig(config);
    rig.configure();
    rig.start(2);
    rig.advance(microseconds(20));
    EXPECT_EQ(rig.in(0), 0x30);
    ASSERT_EQ(host::board_command(rig.machine(), "silent on"), "");
    rig.start(4);
    rig.advance(milliseconds(10));
    EXPECT_FALSE(rig.pc3());
    EXPECT_EQ(rig.in(0), 0x30) << "port A keeps the last latched value";
    ASSERT_EQ(host::board_command(rig.machine(), "silent off"), "");
    rig.start(4);
    rig.advance(microseconds(20));
    EXPECT_TRUE(rig.pc3());
    EXPECT_EQ(rig.in(0), 0x50);
}

TEST(AdDaBoard, SilentFromTheConfiguration) {
    AdDaBoardConfig config = constant_inputs();
    ASSERT_EQ(host::apply_board_words(config, "silent on"), "");
    Rig rig(config);
    rig.configure();
    rig.start(0);
    rig.advance(seconds(1));
    EXPECT_FALSE(rig.pc3());
    EXPECT_EQ(rig.board().state()["faults"]["silent"], true);
}

// PC2's 1-0-1 pulse latches port B into the output PC0/PC1 select, at its rising edge.
TEST(AdDaBoard, DaOutputLatchedAtTheEndOfThePc2Pulse) {
    Rig rig(constant_inputs());
    rig.configure();
    rig.out(2, 0x07);  // select 3, PC2 high
    rig.out(1, 0xFF);
    rig.out(3, 0x04);
    EXPECT_EQ(rig.board().da_value(3), 0);
    rig.out(3, 0x05);
    EXPECT_EQ(rig.board().da_value(3), 255);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(rig.board().da_value(k), 0) << k;
    }
    rig.out(2, 0x05);  // select 1
    rig.out(1, 0x80);
    rig.out(3, 0x04);
    rig.out(3, 0x05);
    EXPECT_EQ(rig.board().da_value(1), 0x80);
    EXPECT_EQ(rig.board().da_value(3), 255) << "an output holds its value until its next write";
    rig.out(1, 0x11);
    EXPECT_EQ(rig.board().da_value(1), 0x80) << "port B alone writes nothing";
}

// The configuration's "set PC2" after the mode word is a rising edge with port B cleared.
TEST(AdDaBoard, ConfigureWritesZeroToDaOutput0) {
    Rig rig(constant_inputs());
    rig.configure();
    rig.out(2, 0x04);
    rig.out(1, 99);
    rig.out(3, 0x04);
    rig.out(3, 0x05);
    ASSERT_EQ(rig.board().da_value(0), 99);
    rig.configure();
    EXPECT_EQ(rig.board().da_value(0), 0);
}

// The default inputs 4..7 are D/A outputs 0..3 looped back.
TEST(AdDaBoard, DefaultInputsLoopTheDaOutputsBack) {
    Rig rig{AdDaBoardConfig{}};
    rig.configure();
    for (std::uint8_t k = 0; k < 4; ++k) {
        rig.out(2, static_cast<std::uint8_t>(0x04 | k));
        rig.out(1, static_cast<std::uint8_t>(40 + 50 * k));
        rig.out(3, 0x04);
        rig.out(3, 0x05);
    }
    for (std::uint8_t k = 0; k < 4; ++k) {
        rig.start(static_cast<std::uint8_t>(4 + k));
        rig.advance(microseconds(20));
        EXPECT_EQ(rig.in(0), 40 + 50 * k) << "input " << 4 + k;
    }
}

TEST(AdDaBoard, ReleaseStopsDrivingTheBoard) {
    Rig rig(constant_inputs());
    rig.configure();
    rig.out(1, 0x5A);
    ASSERT_EQ(rig.in(1), 0x5A);
    rig.out(3, 0x9B);
    EXPECT_EQ(rig.in(1), 0xFF) << "the echo test fails on a released board";
    EXPECT_EQ(rig.in(0), 0xFF);
    EXPECT_EQ(rig.in(2), 0xFF);
    rig.out(3, 0x0D);
    rig.out(3, 0x0C);
    rig.advance(milliseconds(1));
    EXPECT_EQ(rig.board().conversions_started(), 0U) << "PC6 is an input: no start pulse";
    EXPECT_EQ(rig.board().state()["ppi"]["mode_word"], "0x9B");
}

}  // namespace
}  // namespace machine
