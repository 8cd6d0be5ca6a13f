// The information panel's words: what it says of the inputs, the run and the recordings.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "host/common/run_state.h"
#include "host/window/info_panel.h"

namespace host {
namespace {

using namespace std::chrono_literals;

// Splitting at white space leaves the column alignment out of the comparison; an empty line gives
// no words.
std::vector<std::string> words_of(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

const machine::MachineTime kNow = machine::after_power_on(machine::seconds(10));

// Input 0 fed by `source`, its last conversion `ago` before now.
PanelFacts facts_with_input0(const char* source, std::uint64_t conversions,
                             machine::InputReadings readings,
                             machine::Duration ago = machine::milliseconds(1),
                             bool aliased = false) {
    PanelFacts facts;
    facts.machine_time = kNow;
    machine::SignalSource other;
    other.text = "dac:0";
    machine::SignalSource input0;
    input0.text = source;
    // These three replace whatever the caller's readings held, so a case gives only the codes;
    // zero conversions means the input was never converted.
    readings.conversions = conversions;
    readings.converted = conversions > 0;
    readings.last_at = kNow - ago;
    for (std::size_t n = 0; n < facts.inputs.size(); ++n) {
        facts.inputs[n] = panel_input(n, n == 0 ? input0 : other,
                                      n == 0 ? readings : machine::InputReadings{}, kNow);
    }
    // Has to follow the loop, which assigns each input whole and would overwrite the flag.
    facts.inputs[0].aliased = aliased;
    return facts;
}

struct InputCase {
    const char* name;
    PanelFacts facts;
    std::vector<std::string> first_input_words;
    std::vector<std::string> second_row_words;  // ch2's, or the first's source words going on
};

class PanelInputLine : public ::testing::TestWithParam<InputCase> {};

TEST_P(PanelInputLine, ShowsPenSourceValueCodeVoltsAndRange) {
    const PanelLines lines = panel_lines(GetParam().facts);
    EXPECT_EQ(words_of(lines[1]), GetParam().first_input_words) << lines[1];
    EXPECT_EQ(words_of(lines[2]), GetParam().second_row_words) << lines[2];
    for (const std::string& line : lines) {
        EXPECT_LE(line.size(), static_cast<std::size_t>(kPanelColumns)) << line;
    }
}

// Never converted, so the code, the volts, their unit, the lowest and the highest code each show a
// dash.
const std::vector<std::string> kSecondInput = {"ch2", "1", "dac:0", "-", "-", "-", "-", "-"};

// Board volts are code * 5 / 255 cut to two decimals, not rounded: 5 gives 0.098, shown as 0.09,
// and 128 gives 2.509, shown as 2.50. A source's own unit is rounded: code 5 over -10..10 is
// -9.608, shown as -9.61, and 51 over 0..500 is 100. A last conversion 500 ms old counts as off,
// one 1 ms old does not. The source column holds 28 characters; the rest of a longer text moves to
// the next row.
INSTANTIATE_TEST_SUITE_P(
    Cases, PanelInputLine,
    ::testing::Values(
        InputCase{"constant",
                  facts_with_input0("const:200", 5, {200, 200, 200, 0}),
                  {"ch1", "0", "const:200", "200", "3.92", "V", "200", "200"},
                  kSecondInput},
        InputCase{"range",
                  facts_with_input0("sine:1", 9, {.last = 255, .lowest = 0, .highest = 255}),
                  {"ch1", "0", "sine:1", "255", "5.00", "V", "0", "255"},
                  kSecondInput},
        InputCase{"not converted yet",
                  facts_with_input0("ramp:0.2", 0, {}),
                  {"ch1", "0", "ramp:0.2", "-", "-", "-", "-", "-"},
                  kSecondInput},
        InputCase{"named in its unit",
                  facts_with_input0("const:51:name=oven:scale=0..500degC", 3, {51, 51, 51, 0}),
                  {"ch1", "0", "const:51", "oven", "100", "degC", "51", "1.00", "V", "51", "51"},
                  kSecondInput},
        InputCase{"instrument's own volts",
                  facts_with_input0("sigrok:demo#1:range=-10..10", 3, {5, 0, 255, 0}),
                  {"ch1", "0", "sigrok:demo#1", "-9.61", "V", "5", "0.09", "V", "0", "255"},
                  kSecondInput},
        InputCase{"switched off",
                  facts_with_input0("sine:1", 9, {128, 0, 255, 0}, machine::milliseconds(500)),
                  {"ch1", "0", "sine:1", "off", "128", "2.50", "V", "0", "255"},
                  kSecondInput},
        InputCase{
            "aliased",
            facts_with_input0("sine:400", 9, {128, 0, 255, 0}, machine::milliseconds(1), true),
            {"ch1!", "0", "sine:400", "128", "2.50", "V", "0", "255"},
            kSecondInput},
        InputCase{"long source on two rows",
                  facts_with_input0("file:/a/very/long/directory/name/for/the/take.u8:250", 1,
                                    {1, 1, 1, 0}),
                  {"ch1", "0", "file:/a/very/long/directory/", "1", "0.01", "V", "1", "1"},
                  {"name/for/the/take.u8:250"}}),
    [](const auto& param_info) {
        // GoogleTest accepts only letters, digits and underscores in these names. Spaces and
        // apostrophes are replaced here; a case name with other punctuation needs it added below.
        std::string name = param_info.param.name;
        for (char& c : name) {
            c = c == ' ' || c == '\'' ? '_' : c;
        }
        return name;
    });

TEST(InfoPanelLines, LongSourcesBeyondTheSpareRowsAreCut) {
    PanelFacts facts;
    facts.machine_time = kNow;
    machine::SignalSource source;
    for (std::size_t n = 0; n < facts.inputs.size(); ++n) {
        source.text = "file:/data/logger/2026-12-20/oven-" + std::to_string(n) + ".csv";
        facts.inputs[n] = panel_input(n, source, {}, kNow);
    }
    const PanelLines lines = panel_lines(facts);
    EXPECT_EQ(words_of(lines[2])[0], "/oven-0.csv") << "the first two go on to a row of their own";
    EXPECT_EQ(words_of(lines[4])[0], "/oven-1.csv");
    EXPECT_EQ(words_of(lines[5])[2], "file:/data/logger/2026-12-2~") << "then they are cut";
    EXPECT_EQ(words_of(lines[10])[0], "ch8");
    EXPECT_EQ(words_of(lines[11])[0], "D/A");
}

// Without a board the message stands where the first input would be and the row after it is blank.
// The key help further down follows the program alone: the same facts are used again with only
// `program` changed.
TEST(InfoPanelLines, BoardNoneAndEachProgramsKeys) {
    PanelFacts facts;
    facts.board_fitted = false;
    facts.program = ProgramKind::boardtest;
    const PanelLines boardtest = panel_lines(facts);
    EXPECT_EQ(boardtest[1], "no board on the bus (--board none)");
    EXPECT_TRUE(boardtest[2].empty());
    EXPECT_NE(boardtest[15].find("raise D/A output"), std::string::npos) << boardtest[15];

    facts.program = ProgramKind::tova;
    const PanelLines tova = panel_lines(facts);
    EXPECT_NE(tova[15].find("channel on/off"), std::string::npos) << tova[15];
    EXPECT_NE(tova[19].find("F11"), std::string::npos) << tova[19];
}

TEST(InfoPanelLines, MachineTimeSpeedStateAndDaOutputs) {
    PanelFacts facts;
    facts.da_outputs = {255, 0, 128, 1};
    facts.machine_time = machine::after_power_on(machine::milliseconds(12'345));
    facts.speed = 0.998;
    facts.state = "stopped by the run limit";
    const PanelLines lines = panel_lines(facts);
    EXPECT_EQ(words_of(lines[11]),
              (std::vector<std::string>{"D/A", "0:", "255", "5.00", "V", "1:", "0", "0.00", "V",
                                        "2:", "128", "2.50", "V", "3:", "1", "0.01", "V"}));
    EXPECT_EQ(lines[12],
              "machine time 12.345 s   speed 1.00x wall clock   stopped by the run limit");
}

// Only the first recording is described, by its file name without the directory; the others are
// just counted. An error takes the place of the duration and the counts.
TEST(InfoPanelLines, RecordingsByTheirFirstFile) {
    EXPECT_EQ(recording_text({}), "none");
    RecordingStatus csv{"/tmp/x/take.csv", machine::milliseconds(2500), 2500, 51234, ""};
    EXPECT_EQ(recording_text({csv}), "take.csv  2.500 s  2500 conversions  51234 bytes");
    RecordingStatus wav{"take.wav", machine::seconds(1), 10, 100, ""};
    EXPECT_EQ(recording_text({csv, wav}),
              "take.csv  2.500 s  2500 conversions  51234 bytes  (and 1 more)");
    csv.error = "No space left on device";
    EXPECT_EQ(recording_text({csv}), "take.csv stopped: No space left on device");
}

TEST(RunState, InTheTitleAndThePanel) {
    // No outcome means that the run still goes on. The exit code appears in the text for `exited`,
    // as the 1 does here.
    EXPECT_EQ(run_state_text(std::nullopt), "running");
    EXPECT_EQ(run_state_text(RunOutcome{RunOutcome::Kind::exited, 1}), "exited with code 1");
    EXPECT_EQ(run_state_text(RunOutcome{RunOutcome::Kind::run_limit, 0}),
              "stopped by the run limit");
    EXPECT_EQ(run_state_text(RunOutcome{RunOutcome::Kind::host_request, 0}), "stopped");

    machine::MachineConfig config;
    // A default config comes with a board, so its address can be set directly; reset() below is
    // what takes the board out. The title shows the address in hex without a prefix.
    config.board->base_address = 0x10D0;
    machine::Machine with_board(config);
    EXPECT_EQ(window_title("boardtest", with_board, RunOutcome{RunOutcome::Kind::exited, 0}),
              "boardtest - simulated board at 10D0 - exited with code 0");
    config.board.reset();
    machine::Machine without(config);
    EXPECT_EQ(window_title("TOVA", without, std::nullopt), "TOVA - no board - running");
}

// Machine seconds a wall second: from the start until a second has passed, then over each
// whole second.
TEST(SpeedMeter, AgainstTheWallClock) {
    // The first sample only sets the starting point, so there is still no ratio after it. Half a
    // second later the ratio is 0.25 / 0.5 = 0.5, and at 11 s it is 1 / 1.
    SpeedMeter meter;
    EXPECT_FALSE(meter.ratio().has_value());
    meter.sample(10s, machine::after_power_on(machine::seconds(0)));
    EXPECT_FALSE(meter.ratio().has_value());
    meter.sample(10s + 500ms, machine::after_power_on(machine::milliseconds(250)));
    EXPECT_DOUBLE_EQ(*meter.ratio(), 0.5);
    meter.sample(11s, machine::after_power_on(machine::seconds(1)));
    EXPECT_DOUBLE_EQ(*meter.ratio(), 1.0);
    // Measured from 11 s this would be 1.5 / 0.5 = 3, but half a second is too short to replace
    // the last ratio.
    meter.sample(11s + 500ms, machine::after_power_on(machine::milliseconds(2500)));
    EXPECT_DOUBLE_EQ(*meter.ratio(), 1.0) << "kept until the next whole second";
    // A whole second has passed since 11 s: (4 - 1) / (12 - 11) = 3. Measuring from the start
    // would give 4 / 2 = 2, so this also shows that the starting point moved on.
    meter.sample(12s, machine::after_power_on(machine::seconds(4)));
    EXPECT_DOUBLE_EQ(*meter.ratio(), 3.0);
}

}  // namespace
}  // namespace host
