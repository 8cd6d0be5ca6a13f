/*
 * Collects what the panel tells about a run into one PanelFacts, so that laying out the text needs
 * no access to the machine. gather_panel_facts leads: it reads the machine and the optional
 * sources around it, and calls panel_input for each input, which in turn asks input_on whether the
 * input is still being converted.
 */
#include "host/window/panel_facts.h"

#include <cstdio>
#include <filesystem>

#include "host/common/input_scale.h"
#include "host/common/run_state.h"

namespace host {

ProgramKind program_kind(std::string_view program_file) {
    // The match is case-sensitive and at the very start, so a directory before the name would make
    // the program count as boardtest.
    return program_file.starts_with("TOVA") ? ProgramKind::tova : ProgramKind::boardtest;
}

std::string recording_text(const std::vector<RecordingStatus>& recordings) {
    if (recordings.empty()) {
        return "none";
    }
    const RecordingStatus& first = recordings.front();
    const std::string name = std::filesystem::path(first.path).filename().string();
    char text[160];
    // An error takes the place of the figures. Only the first recording is described; with three
    // of them the line ends in "(and 2 more)".
    if (!first.error.empty()) {
        std::snprintf(text, sizeof text, "%s stopped: %s", name.c_str(), first.error.c_str());
    } else {
        std::snprintf(text, sizeof text, "%s  %.3f s  %llu conversions  %llu bytes", name.c_str(),
                      static_cast<double>(first.recorded.count()) / 1e12,
                      static_cast<unsigned long long>(first.conversions),
                      static_cast<unsigned long long>(first.bytes));
    }
    std::string line = text;
    if (recordings.size() > 1) {
        line += "  (and " + std::to_string(recordings.size() - 1) + " more)";
    }
    return line;
}

bool input_on(const machine::InputReadings& readings, machine::MachineTime now) {
    // Without a conversion there is no meaningful last_at to measure from.
    if (!readings.converted) {
        return false;
    }
    // An input with a known interval may be half an interval late plus kInputLateBy: at 10 ms that
    // is 15 ms and the allowance. With no interval yet, a fixed time applies.
    const machine::Duration within = readings.interval > machine::Duration{}
                                         ? readings.interval * 3 / 2 + kInputLateBy
                                         : kInputOnWithin;
    return now - readings.last_at <= within;
}

PanelInput panel_input(std::size_t input, const machine::SignalSource& source,
                       const machine::InputReadings& readings, machine::MachineTime now) {
    PanelInput facts;
    // Pens count from 1 and board inputs from 0, so input 0 is "ch1".
    facts.pen = "ch" + std::to_string(input + 1);
    facts.board_input = static_cast<int>(input);
    facts.on = input_on(readings, now);
    facts.source = std::string(without_description(source.text));
    facts.description = describe_input(source.text);
    facts.conversions = readings.conversions;
    facts.code = readings.last;
    facts.volts = kBoardScale.volts(readings.last);
    // Needs the description filled in above, and value_text needs this value in turn.
    facts.value = value_of_code(facts.description, readings.last);
    facts.value_text = value_text(facts.description, facts.value);
    facts.lowest = readings.lowest;
    facts.highest = readings.highest;
    return facts;
}

PanelFacts gather_panel_facts(machine::Machine& machine, ProgramKind program,
                              const PanelSources& around) {
    PanelFacts facts;
    facts.program = program;
    // The time is read once and handed to every input, so all are judged on or off at the same
    // moment.
    facts.machine_time = machine.now();
    facts.speed = around.speed;
    facts.state = run_state_text(around.outcome);
    // The recorder, the alarms and the alias watch may each be null; the recording and alarm texts
    // then keep their defaults.
    if (around.recorder != nullptr) {
        facts.recording = recording_text(around.recorder->statuses());
    }
    if (around.alarms != nullptr) {
        facts.alarms = alarms_panel_text(*around.alarms);
    }
    const machine::AdDaBoard* board = machine.board();
    facts.board_fitted = board != nullptr;
    if (board == nullptr) {
        // The inputs and outputs keep their defaults here, so board_fitted must be tested before
        // they are shown.
        return facts;
    }
    for (std::size_t n = 0; n < facts.inputs.size(); ++n) {
        facts.inputs[n] =
            panel_input(n, board->config().inputs[n], board->readings(n), facts.machine_time);
        facts.inputs[n].aliased = around.aliasing != nullptr && around.aliasing->aliased(n);
        if (around.alarms != nullptr) {
            facts.inputs[n].alarm_sides = alarm_sides(*around.alarms, n);
        }
    }
    for (std::size_t k = 0; k < facts.da_outputs.size(); ++k) {
        facts.da_outputs[k] = board->da_value(k);
    }
    return facts;
}

}  // namespace host
