/*
 * Checks the layer that programs use to work the AD/DA board, by recording its port accesses on a
 * simulated machine and measuring the time they take. A Fixture builds the machine and binds it as
 * the current one, which is how the layer's functions reach it without a machine argument.
 * board_configure has to come before the other operations, because it sets the port directions
 * they rely on. A conversion then runs from start_conversion through polling with result_ready to
 * read_result, which also clears the ready flag. Most tests run with both pacings, which share
 * addresses and differ in the delays between writes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "board/board.h"
#include "host/cli/board_words.h"
#include "machine/costs.h"
#include "machine/io_bus.h"
#include "machine/machine.h"
#include "platform/platform.h"

namespace board {
namespace {

using machine::PortAccess;

// Builds the record expected for a write; in() below does the same for a read, where the value is
// the one the board returned.
constexpr PortAccess out(std::uint16_t port, std::uint8_t value) {
    return PortAccess{PortAccess::Kind::write, port, value};
}
constexpr PortAccess in(std::uint16_t port, std::uint8_t value) {
    return PortAccess{PortAccess::Kind::read, port, value};
}

// Gives each input its own constant code, 100 for input 0 up to 107 for input 7, so a result from
// the wrong input shows up as a wrong value. An empty string from apply_board_words means the
// words were accepted.
machine::MachineConfig with_constant_inputs(std::uint16_t base = 0x00D0) {
    machine::AdDaBoardConfig board;
    board.base_address = base;
    for (int n = 0; n < 8; ++n) {
        EXPECT_EQ(host::apply_board_words(
                      board, "input " + std::to_string(n) + "=const:" + std::to_string(n + 100)),
                  "");
    }
    machine::MachineConfig config;
    config.board = board;
    return config;
}

struct Fixture {
    explicit Fixture(machine::MachineConfig config = with_constant_inputs())
        : m(std::move(config)), bind(m) {}
    // Only accesses made inside the operation are returned, so setup done before the call stays
    // out of the comparison.
    std::vector<PortAccess> record(const std::function<void()>& operation) {
        m.io().start_recording();
        operation();
        return m.io().stop_recording();
    }
    // The machine is declared before its binding because members are built in declaration order
    // and destroyed in reverse: bind needs a finished m and must be gone before m is.
    machine::Machine m;
    machine::CurrentMachine bind;
};

constexpr BoardPorts kTova = board_ports(0x00D0, Pacing::recovery_delay);
constexpr BoardPorts kBoardtest = board_ports(0x00D0, Pacing::back_to_back);

TEST(BoardPorts, FollowTheBaseAtEveryEvenAddress) {
    constexpr BoardPorts ports = board_ports(0x10D0, Pacing::back_to_back);
    EXPECT_EQ(ports.port_a, 0x10D0);
    EXPECT_EQ(ports.port_b, 0x10D2);
    EXPECT_EQ(ports.port_c, 0x10D4);
    EXPECT_EQ(ports.control, 0x10D6);
    // Port addresses are 16 bits wide and wrap round: 0xFFFE + 6 is 0x10004, which leaves 0x0004.
    constexpr BoardPorts top = board_ports(0xFFFE, Pacing::back_to_back);
    EXPECT_EQ(top.control, 0x0004);
}

struct OperationCase {
    const char* name;
    std::function<void(const BoardPorts&)> operation;
    std::vector<PortAccess> accesses;  // on a freshly configured board at 0x00D0
    // One less than the number of writes when there are any; reads add no gap. da_write makes one
    // read and four writes, hence 3.
    int write_gaps;                    // recovery delays when TOVA paces the writes
};

class Operations : public ::testing::TestWithParam<OperationCase> {};

// Each operation makes exactly its port accesses, in order, whichever pacing the program chose;
// TOVA's pacing adds one recovery delay between consecutive writes and nothing else.
TEST_P(Operations, MakeExactlyTheirPortAccesses) {
    const OperationCase& c = GetParam();
    for (const BoardPorts& ports : {kTova, kBoardtest}) {
        // A fresh machine for each pacing, since an operation leaves port levels behind that would
        // change the values read in the next round.
        Fixture f;
        board_configure(ports);
        // Taken after the setup, so the time of that first board_configure is not counted.
        // da_write(3, 255) should then take five port accesses, plus three recovery delays with
        // TOVA's pacing.
        const machine::MachineTime before = f.m.now();
        EXPECT_EQ(f.record([&] { c.operation(ports); }), c.accesses) << c.name;
        const int gaps = ports.pacing == Pacing::recovery_delay ? c.write_gaps : 0;
        EXPECT_EQ(f.m.now() - before,
                  machine::costs::kPortAccess * static_cast<std::int64_t>(c.accesses.size()) +
                      machine::costs::kIoDelay * gaps)
            << c.name;
    }
}

// A control byte with bit 7 set chooses the 8255's modes; with bit 7 clear it sets or clears one
// line of port C, the line number in bits 3 to 1 and the level in bit 0. So 0x0D and 0x0C raise
// and lower PC6, the start pulse, while 0x04 and 0x05 lower and raise PC2, the output strobe. In
// da_write the 0x14 read from port C becomes 0x17: output number 3 goes into the low two bits and
// PC2 stays high.
INSTANTIATE_TEST_SUITE_P(
    Protocol, Operations,
    ::testing::Values(
        OperationCase{"board_configure",
                      [](const BoardPorts& p) { board_configure(p); },
                      {out(0xD6, 0xB0), out(0xD6, 0x09), out(0xD6, 0x05)},
                      2},
        OperationCase{
            "discard_result", [](const BoardPorts& p) { discard_result(p); }, {in(0xD0, 0x00)}, 0},
        OperationCase{"start_conversion",
                      [](const BoardPorts& p) { start_conversion(p, 5); },
                      {out(0xD2, 0x05), out(0xD6, 0x0D), out(0xD6, 0x0C)},
                      2},
        OperationCase{"result_ready",
                      [](const BoardPorts& p) { EXPECT_FALSE(result_ready(p)); },
                      {in(0xD4, 0x14)},
                      0},
        OperationCase{
            "read_result", [](const BoardPorts& p) { read_result(p); }, {in(0xD0, 0x00)}, 0},
        OperationCase{
            "da_write(3, 255)",
            [](const BoardPorts& p) { da_write(p, 3, 255); },
            {in(0xD4, 0x14), out(0xD4, 0x17), out(0xD2, 0xFF), out(0xD6, 0x04), out(0xD6, 0x05)},
            3},
        OperationCase{"board_echo_test",
                      [](const BoardPorts& p) { EXPECT_TRUE(board_echo_test(p)); },
                      {out(0xD2, 0x5A), in(0xD2, 0x5A)},
                      0},
        OperationCase{
            "board_release", [](const BoardPorts& p) { board_release(p); }, {out(0xD6, 0x9B)}, 0}),
    [](const ::testing::TestParamInfo<OperationCase>& param_info) {
        // Test names may hold only letters and digits, so underscores become X and the name ends
        // at a bracket: "da_write(3, 255)" gives daXwrite. The part before the bracket must
        // therefore differ between cases.
        std::string name;
        for (const char* ch = param_info.param.name; *ch != '\0' && *ch != '('; ++ch) {
            name += *ch == '_' ? 'X' : *ch;
        }
        return name;
    });

// da_write keeps PC6 and PC7 at the levels it reads: port C is written with its upper six bits
// as read and 0b111 in the lower three.
TEST(DaWrite, KeepsPc6AndPc7) {
    Fixture f;
    board_configure(kBoardtest);
    platform::port_out(0xD6, 0x0D);  // PC6 high
    platform::port_out(0xD6, 0x0F);  // PC7 high
    // With both lines raised, port C reads 0xD4 instead of 0x14. Writing back a fixed value such
    // as 0x17 would drop PC6 and PC7; 0xD7 keeps them.
    const std::vector<PortAccess> accesses = f.record([] { da_write(kBoardtest, 3, 255); });
    const std::vector<PortAccess> expected = {in(0xD4, 0xD4), out(0xD4, 0xD7), out(0xD2, 0xFF),
                                              out(0xD6, 0x04), out(0xD6, 0x05)};
    EXPECT_EQ(accesses, expected);
    EXPECT_EQ(f.m.board()->da_value(3), 255);
    EXPECT_EQ(platform::port_in(0xD4) & 0xC0, 0xC0);
}

TEST(DaWrite, OutputNumberCannotReachTheStrobeOrTheStart) {
    Fixture f;
    board_configure(kBoardtest);
    // 0xFF is cut to its low two bits and selects output 3. Unmasked, it would raise PC6 and PC7
    // in the same write to port C.
    const std::vector<PortAccess> accesses = f.record([] { da_write(kBoardtest, 0xFF, 9); });
    // Stops the test before the indexing below if accesses are lacking.
    ASSERT_EQ(accesses.size(), 5U);
    EXPECT_EQ(accesses[1], out(0xD4, 0x17));
    EXPECT_EQ(f.m.board()->da_value(3), 9);
    EXPECT_EQ(f.m.board()->conversions_started(), 0U);
}

TEST(StartConversion, InputNumberKeepsToTheMultiplexerBits) {
    Fixture f;
    board_configure(kBoardtest);
    // 0x0D is 1101 in binary; its low three bits, 101, select input 5.
    const std::vector<PortAccess> accesses = f.record([] { start_conversion(kBoardtest, 0x0D); });
    ASSERT_EQ(accesses.size(), 3U);
    EXPECT_EQ(accesses[0], out(0xD2, 0x05));
}

// TOVA's start pulse lasts one port write and one recovery delay; boardtest's one port write.
// The conversion starts at the falling edge, the last write of the operation.
TEST(StartConversion, PulseLengthFollowsThePacing) {
    using machine::costs::kIoDelay;
    using machine::costs::kPortAccess;
    for (const BoardPorts& ports : {kTova, kBoardtest}) {
        Fixture f;
        board_configure(ports);
        const machine::MachineTime before = f.m.now();
        start_conversion(ports, 0);
        // The board reports the start in picoseconds since power-on, so it is turned into a
        // machine time before it is compared with now().
        const machine::MachineTime falling_edge = machine::after_power_on(machine::picoseconds(
            f.m.board()->state()["conversion"]["started_at_ps"].get<std::int64_t>()));
        const machine::Duration to_rising_edge =
            ports.pacing == Pacing::recovery_delay ? kPortAccess + kIoDelay : kPortAccess;
        const machine::Duration pulse =
            ports.pacing == Pacing::recovery_delay ? kPortAccess + kIoDelay : kPortAccess;
        // The board stamps an edge at the beginning of its port write. The select write and the
        // rising edge's write, each with its gap, come before the falling edge: two accesses plus
        // two delays for TOVA, two bare accesses for boardtest. The last write's own access time
        // remains, as the next check shows.
        EXPECT_EQ(falling_edge - before, to_rising_edge + pulse);
        EXPECT_EQ(f.m.now() - falling_edge, kPortAccess);
    }
}

// One whole conversion through the layer: start, wait for PC3, read the input's code.
TEST(Conversion, ThroughTheLayerGivesTheInputsCode) {
    for (const BoardPorts& ports : {kTova, kBoardtest}) {
        Fixture f;
        board_configure(ports);
        // Reads port A once so that a flag left from earlier cannot pass for the first
        // conversion's.
        discard_result(ports);
        for (std::uint8_t input = 0; input < 8; ++input) {
            start_conversion(ports, input);
            int polls = 0;
            while (!result_ready(ports)) {
                // Each poll is a port access and so moves machine time on, which lets the
                // conversion finish. The limit turns a flag that stays clear into a failure
                // instead of an endless loop.
                ASSERT_LT(++polls, 100);
            }
            EXPECT_EQ(read_result(ports), input + 100);
            EXPECT_FALSE(result_ready(ports)) << "reading port A clears PC3";
        }
    }
}

TEST(Conversion, SilentBoardNeverGetsReady) {
    Fixture f;
    board_configure(kTova);
    // The command has to be accepted, or the board would answer as usual and the check below would
    // test something else.
    ASSERT_EQ(host::board_command(f.m, "silent on"), "");
    start_conversion(kTova, 1);
    f.m.charge(machine::milliseconds(5));
    EXPECT_FALSE(result_ready(kTova));
}

// TOVA's pattern: one result read and the next input started per 1 ms tick. A converter slower
// than a tick never finishes, since every start abandons the conversion before it: no tick is
// ready, port A keeps the last result, and no result can land under the wrong input.
TEST(Conversion, TickPacedWithASlowConverterNeverGetsReady) {
    struct Case {
        const char* conversion_time;
        bool ready;
    };
    for (const Case c : {Case{"conversion-time 20us", true}, Case{"conversion-time 900us", true},
                         Case{"conversion-time 2ms", false}}) {
        Fixture f;
        ASSERT_EQ(host::board_command(f.m, c.conversion_time), "");
        board_configure(kTova);
        discard_result(kTova);
        start_conversion(kTova, 0);
        std::uint8_t input = 0;
        // Read straight after the start, before the conversion can finish, so this is what port A
        // held already. In the slow case it must still be there at each tick.
        const std::uint8_t first = read_result(kTova);
        for (int tick = 0; tick < 16; ++tick) {
            // One round makes five port accesses (one poll, one read, three writes) and two
            // recovery delays. Taking them off the charge keeps the round at exactly 1 ms, so 900
            // us fits between a start and the next poll and 2 ms does not.
            f.m.charge(machine::milliseconds(1) - machine::costs::kPortAccess * 5 -
                       machine::costs::kIoDelay * 2);
            EXPECT_EQ(result_ready(kTova), c.ready) << c.conversion_time << " tick " << tick;
            const std::uint8_t value = read_result(kTova);
            EXPECT_EQ(value, c.ready ? input + 100 : first) << c.conversion_time;
            // The value read belongs to the input started a tick earlier, so the number moves on
            // only after the checks. Sixteen ticks go round the eight inputs twice.
            input = static_cast<std::uint8_t>((input + 1) % 8);
            start_conversion(kTova, input);
        }
    }
}

// The board's address and the program's are separate, so a case can place the board where the
// program does not look.
struct EchoCase {
    const char* name;
    bool fitted;
    std::uint16_t board_base;
    std::uint16_t program_base;
    bool released;
    bool passes;
};

class EchoTest : public ::testing::TestWithParam<EchoCase> {};

TEST_P(EchoTest, PassesOnlyWithAConfiguredBoardAtTheAddress) {
    const EchoCase& c = GetParam();
    machine::MachineConfig config = with_constant_inputs(c.board_base);
    if (!c.fitted) {
        // An empty board setting builds a machine with no board fitted, whatever base address the
        // case names.
        config.board.reset();
    }
    Fixture f(config);
    const BoardPorts ports = board_ports(c.program_base, Pacing::recovery_delay);
    board_configure(ports);
    if (c.released) {
        // Releasing turns port B into an input, so the echo byte written to it no longer reads
        // back.
        board_release(ports);
    }
    EXPECT_EQ(board_echo_test(ports), c.passes) << c.name;
}

// Bases 0x00D0 and 0x10D0 share their low byte, so "other" passes only if the full 16-bit address
// is compared.
INSTANTIATE_TEST_SUITE_P(Cases, EchoTest,
                         ::testing::Values(EchoCase{"fitted", true, 0x00D0, 0x00D0, false, true},
                                           EchoCase{"none", false, 0x00D0, 0x00D0, false, false},
                                           EchoCase{"other", true, 0x10D0, 0x00D0, false, false},
                                           EchoCase{"at10D0", true, 0x10D0, 0x10D0, false, true},
                                           EchoCase{"released", true, 0x00D0, 0x00D0, true, false}),
                         [](const ::testing::TestParamInfo<EchoCase>& param_info) {
                             // Used unchanged as test names, so each must be unique and made of
                             // letters and digits.
                             return std::string(param_info.param.name);
                         });

TEST(BoardRelease, LeavesEveryPortAnInput) {
    Fixture f;
    board_configure(kTova);
    board_release(kTova);
    EXPECT_EQ(f.m.board()->ppi().config().mode_word, 0x9B);
    // As an input, port C no longer shows the levels it was driving, and its lines read high.
    EXPECT_EQ(platform::port_in(0xD4), 0xFF);
}

}  // namespace
}  // namespace board
