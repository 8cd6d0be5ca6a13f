#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/board_words.h"
#include "machine/board/ad_da_board.h"
#include "machine/machine.h"

namespace machine {
namespace {

// Every input a different constant, so a result names the input it came from.
AdDaBoardConfig constant_inputs() {
    AdDaBoardConfig config;
    for (int n = 0; n < 8; ++n) {
        EXPECT_EQ(host::apply_board_words(config, "input " + std::to_string(n) +
                                                      "=const:" + std::to_string(0x10 * (n + 1))),
                  "");
    }
    return config;
}

// Drives the board's ports straight on the bus; time passes only through `advance`.
class Rig {
  public:
    explicit Rig(const AdDaBoardConfig& board) : machine_(config_with(board)) {}

    static MachineConfig config_with(const AdDaBoardConfig& board) {
        MachineConfig config;
        config.board = board;
        return config;
    }

    std::uint8_t in(int offset) {
        return machine_.io().read(static_cast<std::uint16_t>(base() + 2 * offset));
    }
    void out(int offset, std::uint8_t value) {
        machine_.io().write(static_cast<std::uint16_t>(base() + 2 * offset), value);
    }
    void configure() {
        out(3, 0xB0);
        out(3, 0x09);
        out(3, 0x05);
    }
    void start(std::uint8_t input) {
        out(1, input);
        out(3, 0x0D);
        out(3, 0x0C);
    }
    bool pc3() { return (in(2) & 0x08) != 0; }
    void advance(Duration d) { machine_.charge(d); }
    AdDaBoard& board() { return *machine_.board(); }
    Machine& machine() { return machine_; }

  private:
    std::uint16_t base() { return machine_.board()->config().base_address; }
    Machine machine_;
};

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

struct JumperCase {
    std::uint16_t base;
    std::uint16_t other_base;
};

class Jumpers : public ::testing::TestWithParam<JumperCase> {};

// The board decodes its base and the next three even addresses only.
TEST_P(Jumpers, DecodesFourEvenPortsFromItsBase) {
    AdDaBoardConfig config;
    config.base_address = GetParam().base;
    MachineConfig machine_config;
    machine_config.board = config;
    Machine m(machine_config);
    const std::uint16_t base = GetParam().base;
    m.io().write(static_cast<std::uint16_t>(base + 6), 0xB0);
    m.io().write(static_cast<std::uint16_t>(base + 2), 0x5A);
    EXPECT_EQ(m.io().read(static_cast<std::uint16_t>(base + 2)), 0x5A);
    EXPECT_FALSE(m.io().is_mapped(static_cast<std::uint16_t>(base + 1)));
    EXPECT_FALSE(m.io().is_mapped(static_cast<std::uint16_t>(base + 8)));
    EXPECT_EQ(m.io().read(static_cast<std::uint16_t>(GetParam().other_base + 2)), 0xFF);
    EXPECT_EQ(m.board()->state()["base_address"], base == 0x00D0 ? "0x00D0" : "0x10D0");
}

INSTANTIATE_TEST_SUITE_P(Bases, Jumpers,
                         ::testing::Values(JumperCase{0x00D0, 0x10D0}, JumperCase{0x10D0, 0x00D0}));

TEST(AdDaBoard, NoBoardLeavesTheBusEmpty) {
    MachineConfig config;
    config.board.reset();
    Machine m(config);
    EXPECT_EQ(m.board(), nullptr);
    for (std::uint16_t port :
         std::initializer_list<std::uint16_t>{0x00D0, 0x00D2, 0x00D4, 0x00D6}) {
        EXPECT_FALSE(m.io().is_mapped(port));
        EXPECT_EQ(m.io().read(port), 0xFF);
    }
}

TEST(AdDaBoard, ScriptMovesTheBoardToAnotherAddress) {
    Rig rig(constant_inputs());
    ASSERT_EQ(host::board_command(rig.machine(), "address 10D0"), "");
    EXPECT_FALSE(rig.machine().io().is_mapped(0x00D2));
    EXPECT_TRUE(rig.machine().io().is_mapped(0x10D2));
}

TEST(AdDaBoard, ScriptReplacesAnInputFromTheNextStart) {
    Rig rig(constant_inputs());
    rig.configure();
    rig.start(5);
    ASSERT_EQ(host::board_command(rig.machine(), "input 5=const:200"), "");
    rig.advance(microseconds(20));
    EXPECT_EQ(rig.in(0), 0x60) << "the running conversion sampled the old source";
    rig.start(5);
    rig.advance(microseconds(20));
    EXPECT_EQ(rig.in(0), 200);
    EXPECT_EQ(rig.board().state()["inputs"][5], "const:200");
}

struct BadCommand {
    const char* args;
    const char* reason_contains;
};

class ScriptErrors : public ::testing::TestWithParam<BadCommand> {};

TEST_P(ScriptErrors, GiveAOneLineReasonAndChangeNothing) {
    Rig rig(constant_inputs());
    const nlohmann::json before = rig.board().state();
    const std::string error = host::board_command(rig.machine(), GetParam().args);
    EXPECT_NE(error.find(GetParam().reason_contains), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
    EXPECT_EQ(rig.board().state(), before);
}

INSTANTIATE_TEST_SUITE_P(Commands, ScriptErrors,
                         ::testing::Values(BadCommand{"silent maybe", "on or off"},
                                           BadCommand{"silent", "on or off"},
                                           BadCommand{"conversion-time 20", "time"},
                                           BadCommand{"conversion-time 2 ms", "time"},
                                           BadCommand{"conversion-time -1ms", "time"},
                                           BadCommand{"conversion-time 0us", "longer than 0"},
                                           BadCommand{"conversion-time 1001s", "time"},
                                           BadCommand{"input 8=const:1", "an input 0..7"},
                                           BadCommand{"input 3", "N=SOURCE"},
                                           BadCommand{"input 3=const:256", "0 to 255"},
                                           BadCommand{"input 3=wobble:2", "unknown input source"},
                                           BadCommand{"address G0", "hexadecimal"},
                                           BadCommand{"explode", "unknown setting"},
                                           BadCommand{"", "unknown setting"}));

// A sound card that is not there is a clear one-line error, and the input keeps its source.
TEST(AdDaBoard, MissingSoundCardIsAClearError) {
    Rig rig(constant_inputs());
    const std::string error = host::board_command(rig.machine(), "input 2=audio:No Such Device 98");
    EXPECT_NE(error.find("board input 2: audio input:"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
    EXPECT_EQ(rig.board().state()["inputs"][2], "const:48");

    // The card is opened when the words are taken, before any machine is built.
    AdDaBoardConfig config = constant_inputs();
    EXPECT_NE(host::apply_board_words(config, "input 6=audio:No Such Device 98")
                  .find("board input 6: audio input:"),
              std::string::npos);
    EXPECT_EQ(config.inputs[6].text, "const:112");
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name); old != nullptr) {
            old_ = old;
        }
        ::setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

// Through SDL's dummy driver, which records silence: the input reads mid-scale.
TEST(AdDaBoard, SoundCardInputReadsItsLatestSample) {
    const ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    Rig rig(constant_inputs());
    const std::string error = host::board_command(rig.machine(), "input 1=audio");
    if (!error.empty()) {
        GTEST_SKIP() << "no dummy capture driver: " << error;
    }
    rig.configure();
    rig.start(1);
    rig.advance(microseconds(20));
    EXPECT_EQ(rig.in(0), 128);
    EXPECT_EQ(rig.board().state()["inputs"][1], "audio");
}

TEST(AdDaBoard, StateShowsTheChipAndTheConverter) {
    Rig rig(constant_inputs());
    rig.configure();
    rig.start(7);
    const nlohmann::json state = rig.board().state();
    EXPECT_EQ(state["base_address"], "0x00D0");
    EXPECT_EQ(state["ppi"]["mode_word"], "0xB0");
    EXPECT_EQ(state["ppi"]["group_a_mode"], 1);
    EXPECT_EQ(state["ppi"]["port_b_latch"], "0x07");
    EXPECT_EQ(state["ppi"]["port_c_latch"], "0x04");
    EXPECT_EQ(state["ppi"]["inte_a"], true);
    EXPECT_EQ(state["ppi"]["intr_a"], false);
    EXPECT_EQ(state["conversion"]["in_progress"], true);
    EXPECT_EQ(state["conversion"]["input"], 7);
    EXPECT_EQ(state["conversion"]["ends_at_ps"],
              picoseconds_since_power_on(rig.machine().now() + microseconds(20)));
    EXPECT_EQ(state["conversion_time_ps"], microseconds(20).count());
    EXPECT_EQ(state["da"], nlohmann::json::array({0, 0, 0, 0}));
    EXPECT_EQ(state["inputs"][7], "const:128");
    EXPECT_EQ(rig.machine().state()["board"], state);
}

}  // namespace
}  // namespace machine
