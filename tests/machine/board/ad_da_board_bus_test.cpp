// The board on the bus: its jumpered address, the script commands that change it while it
// runs, a sound card as an input, and what the state dump shows of it.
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
#include "support/scoped_env.h"
#include "support/test_machine.h"

namespace machine {
namespace {

// One jumper setting: the board sits at base, and other_base is the setting it is not on, where
// the bus must stay empty.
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
    // Base + 6 is the control port. Mode word 0xB0 makes port B an output, and without it the
    // value written to base + 2 would not read back.
    m.io().write(static_cast<std::uint16_t>(base + 6), 0xB0);
    m.io().write(static_cast<std::uint16_t>(base + 2), 0x5A);
    EXPECT_EQ(m.io().read(static_cast<std::uint16_t>(base + 2)), 0x5A);
    // Base + 1 is an odd address between two decoded ports, and base + 8 is the first even address
    // past the fourth port, base + 6.
    EXPECT_FALSE(m.io().is_mapped(static_cast<std::uint16_t>(base + 1)));
    EXPECT_FALSE(m.io().is_mapped(static_cast<std::uint16_t>(base + 8)));
    // An unmapped port reads 0xFF. A board that also answered here would give the 0x5A still held
    // in port B.
    EXPECT_EQ(m.io().read(static_cast<std::uint16_t>(GetParam().other_base + 2)), 0xFF);
    EXPECT_EQ(m.board()->state()["base_address"], base == 0x00D0 ? "0x00D0" : "0x10D0");
}

// The two addresses differ in bit 12 alone, so a decoder that ignored the high address bits would
// answer at both and fail the read at other_base. Each case swaps the roles of the two.
INSTANTIATE_TEST_SUITE_P(Bases, Jumpers,
                         ::testing::Values(JumperCase{0x00D0, 0x10D0}, JumperCase{0x10D0, 0x00D0}));

// Without a board, board() is null, so a caller has to check it before use, and the four ports of
// the default address behave as unmapped.
TEST(AdDaBoard, NoBoardLeavesTheBusEmpty) {
    MachineConfig config = test_support::without_board();
    Machine m(config);
    EXPECT_EQ(m.board(), nullptr);
    for (std::uint16_t port :
         std::initializer_list<std::uint16_t>{0x00D0, 0x00D2, 0x00D4, 0x00D6}) {
        EXPECT_FALSE(m.io().is_mapped(port));
        EXPECT_EQ(m.io().read(port), 0xFF);
    }
}

// The old ports must be unmapped as well as the new ones mapped. Mapping is asked of the bus
// directly, because the rig takes its base from the board's configuration on each access and would
// follow the move.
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
    // The conversion of input 5 is already running here and has sampled const 0x60, that is 0x10 *
    // (5 + 1). The new source therefore shows up in the result of the second start, not of this
    // one.
    ASSERT_EQ(host::board_command(rig.machine(), "input 5=const:200"), "");
    rig.advance(microseconds(20));
    EXPECT_EQ(rig.in(0), 0x60) << "the running conversion sampled the old source";
    rig.start(5);
    rig.advance(microseconds(20));
    EXPECT_EQ(rig.in(0), 200);
    EXPECT_EQ(rig.board().state()["inputs"][5], "const:200");
}

// A command that must be refused, with a piece of text its reason has to contain. The rest of the
// wording is free to change.
struct BadCommand {
    const char* args;
    const char* reason_contains;
};

class ScriptErrors : public ::testing::TestWithParam<BadCommand> {};

TEST_P(ScriptErrors, GiveAOneLineReasonAndChangeNothing) {
    Rig rig(constant_inputs());
    // The whole state is kept and compared after the command, so a setting that was applied in
    // part before the error was found would show up.
    const nlohmann::json before = rig.board().state();
    const std::string error = host::board_command(rig.machine(), GetParam().args);
    EXPECT_NE(error.find(GetParam().reason_contains), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
    EXPECT_EQ(rig.board().state(), before);
}

// Several rows sit just past a limit: input 8 follows the last input 7, and const:256 follows the
// highest code 255. The times cover a missing unit, a space before the unit, a minus sign, zero
// and a value that is too long.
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
    // Input 2 still has its constant from constant_inputs(): 0x10 * (2 + 1) = 48.
    EXPECT_EQ(rig.board().state()["inputs"][2], "const:48");

    // The card is opened when the words are taken, before any machine is built.
    AdDaBoardConfig config = constant_inputs();
    // The same words go to a bare configuration here, with no machine involved. The failure must
    // leave input 6 at 0x10 * (6 + 1) = 112.
    EXPECT_NE(host::apply_board_words(config, "input 6=audio:No Such Device 98")
                  .find("board input 6: audio input:"),
              std::string::npos);
    EXPECT_EQ(config.inputs[6].text, "const:112");
}

using test_support::ScopedEnv;

// Through SDL's dummy driver, which records silence: the input reads mid-scale.
TEST(AdDaBoard, SoundCardInputReadsItsLatestSample) {
    // SDL reads this variable when its audio starts up, so it has to be set before the command
    // that opens the capture device.
    const ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    Rig rig(constant_inputs());
    const std::string error = host::board_command(rig.machine(), "input 1=audio");
    // An SDL built without the dummy driver cannot run this test, so it is skipped, not failed.
    if (!error.empty()) {
        GTEST_SKIP() << "no dummy capture driver: " << error;
    }
    rig.configure();
    rig.start(1);
    rig.advance(microseconds(20));
    // Silence is the middle of a signed sample range, which becomes 128 on the converter's scale
    // of 0 to 255.
    EXPECT_EQ(rig.in(0), 128);
    EXPECT_EQ(rig.board().state()["inputs"][1], "audio");
}

TEST(AdDaBoard, StateShowsTheChipAndTheConverter) {
    Rig rig(constant_inputs());
    rig.configure();
    rig.start(7);
    // The state is taken right after the start with no time passed, so the conversion is still
    // running and its end lies one full conversion time ahead.
    const nlohmann::json state = rig.board().state();
    EXPECT_EQ(state["base_address"], "0x00D0");
    EXPECT_EQ(state["ppi"]["mode_word"], "0xB0");
    EXPECT_EQ(state["ppi"]["group_a_mode"], 1);
    // Port B still holds the input number that start() wrote. In port C, PC2 is left high by
    // configure(), while PC6 was set and reset again by the start pulse, which leaves 0x04.
    EXPECT_EQ(state["ppi"]["port_b_latch"], "0x07");
    EXPECT_EQ(state["ppi"]["port_c_latch"], "0x04");
    // INTE A was switched on by configure(), but INTR A has to wait for the strobe at the end of
    // the conversion.
    EXPECT_EQ(state["ppi"]["inte_a"], true);
    EXPECT_EQ(state["ppi"]["intr_a"], false);
    EXPECT_EQ(state["conversion"]["in_progress"], true);
    EXPECT_EQ(state["conversion"]["input"], 7);
    EXPECT_EQ(state["conversion"]["ends_at_ps"],
              picoseconds_since_power_on(rig.machine().now() + microseconds(20)));
    EXPECT_EQ(state["conversion_time_ps"], microseconds(20).count());
    // The 7 on port B reaches no D/A output, because start() moves PC6 and not PC2. The edge of
    // PC2 in configure() latched a port B that the mode word had just cleared.
    EXPECT_EQ(state["da"], nlohmann::json::array({0, 0, 0, 0}));
    EXPECT_EQ(state["inputs"][7], "const:128");
    EXPECT_EQ(rig.machine().state()["board"], state);
}

}  // namespace
}  // namespace machine
