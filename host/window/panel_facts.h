// What the information panel shows, gathered in one plain record: each input as the pens name
// it, what feeds it and what it reads, in its unit; the machine's time and speed; the
// recordings. The window's panel draws it; other views of the run can read the same record.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/common/aliasing.h"
#include "host/common/exit_codes.h"
#include "host/common/input_description.h"
#include "host/recordings/recording.h"
#include "machine/machine.h"

namespace host {

enum class ProgramKind : std::uint8_t { tova, boardtest };

// The program behind a DOS file name ("TOVA.EXE", "BOARDTEST.EXE").
ProgramKind program_kind(std::string_view program_file);

// An input converted within this much machine time is on: the program takes it.
inline constexpr machine::Duration kInputOnWithin = machine::milliseconds(100);

struct PanelInput {
    std::string pen;      // "ch1".."ch8", as the program's keys, labels and status line say
    int board_input = 0;  // the board's A/D input, 0..7
    bool on = false;      // converted lately: the program has the channel on
    std::string source;   // the source's words in their one spelling, without the
                          // range=, name= and scale= the description holds
    InputDescription description;   // name, range, scale and unit
    std::uint64_t conversions = 0;  // since the start or SHIFT+F11; 0: the figures mean nothing
    std::uint8_t code = 0;          // the last result
    double volts = 0.0;             // the last result at the board
    double value = 0.0;             // the last result in the input's unit
    std::string value_text;         // "250 degC"
    std::uint8_t lowest = 0;        // codes
    std::uint8_t highest = 0;
    bool aliased = false;  // its source changes faster than the program converts it
};

struct PanelFacts {
    ProgramKind program = ProgramKind::tova;
    bool board_fitted = true;
    std::array<PanelInput, 8> inputs{};
    std::array<std::uint8_t, 4> da_outputs{};
    machine::MachineTime machine_time{};
    std::optional<double> speed;  // machine seconds a wall second
    std::string state = "running";
    std::string recording = "none";
};

// What the panel takes from around the machine; each may be left out.
struct PanelSources {
    std::optional<double> speed;
    std::optional<RunOutcome> outcome;
    const Recorder* recorder = nullptr;
    const AliasWatch* aliasing = nullptr;
};

// The recordings' line: "none", "take.csv  2.000 s  2000 conversions  51234 bytes", the first of
// several with "(and N more)", or why one stopped.
std::string recording_text(const std::vector<RecordingStatus>& recordings);

// One input's facts from the board's readings.
PanelInput panel_input(std::size_t input, const machine::SignalSource& source,
                       const machine::InputReadings& readings, machine::MachineTime now);

PanelFacts gather_panel_facts(machine::Machine& machine, ProgramKind program,
                              const PanelSources& around = {});

}  // namespace host
