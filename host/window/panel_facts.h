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
#include "host/events/alarm_checker.h"
#include "host/recordings/recording.h"
#include "machine/machine.h"

namespace host {

enum class ProgramKind : std::uint8_t { tova, boardtest };

// The program behind a DOS file name ("TOVA.EXE", "BOARDTEST.EXE").
ProgramKind program_kind(std::string_view program_file);

// An input whose interval between conversions is not known yet is on when converted within
// this much machine time.
inline constexpr machine::Duration kInputOnWithin = machine::milliseconds(100);
// Beyond its own interval and a half, the room an input's conversion may come late by.
inline constexpr machine::Duration kInputLateBy = machine::milliseconds(2);

// Whether the program has the input on: its last conversion no older than one and a half of its
// own intervals and kInputLateBy. An input the program has left shows off within a rotation
// (within 14 ms of its last conversion with eight channels on), and one whose rotation grows by
// a channel (a channel switched on beside it) stays on.
bool input_on(const machine::InputReadings& readings, machine::MachineTime now);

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
    bool aliased = false;     // its source changes faster than the program converts it
    std::string alarm_sides;  // ">" for a raised high alarm of the input, "<" for a low one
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
    std::string alarms = "none";  // the raised alarms' limits, or how many are set
};

// What the panel takes from around the machine; each may be left out.
struct PanelSources {
    std::optional<double> speed;
    std::optional<RunOutcome> outcome;
    const Recorder* recorder = nullptr;
    const AliasWatch* aliasing = nullptr;
    const AlarmChecker* alarms = nullptr;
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
