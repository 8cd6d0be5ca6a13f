/*
 * Turns the words for alarms, the event log and the alarm program into checked values in
 * HostOptions and Script. take_on_alarm_words runs first, on the raw arguments, so that the user's
 * program words are not read as options. Once the inputs are known, take_event_options and
 * prepare_script_alarms match alarms to them through alarm_inputs. Problems found in the raw
 * arguments are stored in EventOptionWords and reported later by take_event_options.
 */
#include "host/cli/event_options.h"

#include <algorithm>
#include <chrono>

#include "host/common/duration.h"
#include "host/common/input_description.h"
#include "host/events/event_log.h"

namespace host {

void take_on_alarm_words(std::vector<std::string>& args, EventOptionWords& words) {
    // The index moves on only past words that stay. After an erase the next word has slid into
    // place i: `--on-alarm beep x ; --force` leaves `--force` at the same index.
    for (std::size_t i = 0; i < args.size() && args[i] != "--";) {
        if (args[i] != "--on-alarm") {
            ++i;
            continue;
        }
        // The search does not stop at "--", so a "--" before the ';' belongs to the program.
        const auto end = std::find(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end(),
                                   std::string(";"));
        if (end == args.end()) {
            words.on_alarm_problem = "the program's words end with a ';' word";
            args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
            return;
        }
        // A repeat is recorded as a problem but still taken out, so its words do not reach the
        // option reader.
        if (words.on_alarm.has_value()) {
            words.on_alarm_problem = "one program for the alarms, given once";
        }
        words.on_alarm.emplace(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, end);
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), end + 1);
    }
}

AlarmInputs alarm_inputs(const HostOptions& options) {
    AlarmInputs inputs{};
    for (const InputOption& input : options.inputs) {
        const InputDescription description = describe_input(input.opened.text);
        AlarmInput& alarm_input = inputs.at(static_cast<std::size_t>(input.input));
        alarm_input.name = description.name;
        // An input described with neither a range nor a scale keeps AlarmInput's default unit and
        // end values.
        if (description.range || description.scale) {
            alarm_input.unit = description.quantity_unit();
            alarm_input.at_0v = description.quantity().low;
            alarm_input.at_5v = description.quantity().high;
        }
    }
    return inputs;
}

std::optional<std::string> take_event_options(const EventOptionWords& words, HostOptions& options) {
    const AlarmInputs inputs = alarm_inputs(options);
    for (const std::string& text : words.alarms) {
        std::string error;
        std::optional<Alarm> alarm = parse_alarm(text, inputs, &error);
        if (!alarm) {
            return "--alarm: " + error;
        }
        options.alarms.push_back(std::move(*alarm));
    }
    std::string error;
    // An empty path means no event log was asked for, so there is nothing to check.
    if (!options.events_path.empty() &&
        !check_event_log_path(options.events_path, options.force, &error)) {
        return "--events: " + error;
    }
    if (!words.on_alarm_problem.empty()) {
        return "--on-alarm: " + words.on_alarm_problem;
    }
    if (words.on_alarm.has_value()) {
        AlarmAction action{*words.on_alarm};
        if (!check_alarm_action(action, &error)) {
            return "--on-alarm: " + error;
        }
        if (!words.on_alarm_limit.empty()) {
            const std::optional<machine::Duration> limit =
                parse_positive_duration(words.on_alarm_limit, &error);
            if (!limit) {
                return "--on-alarm-limit: " + error;
            }
            // duration_cast drops fractions, so a positive limit of 0.4 ms would become 0; the
            // lower bound makes it 1 ms.
            action.time_limit =
                std::max(std::chrono::milliseconds(1),
                         std::chrono::duration_cast<std::chrono::milliseconds>(*limit));
        }
        options.on_alarm = std::move(action);
    }
    // A script is accepted in place of --alarm, since its own lines may set alarms; whether it has
    // one is not looked at here.
    if (options.exit_on_alarm && options.alarms.empty() && options.script_path.empty()) {
        return std::string("--exit-on-alarm: no --alarm to wait for");
    }
    return std::nullopt;
}

bool prepare_script_alarms(const HostOptions& options, Script& script, std::string* error) {
    const AlarmInputs inputs = alarm_inputs(options);
    for (ScriptAction& action : script.actions) {
        if (action.kind != ScriptAction::Kind::alarm) {
            continue;
        }
        std::string refused;
        // The words are matched here, with the inputs known, so a bad line is reported before its
        // action is carried out.
        action.alarm = make_alarm(action.alarm_words, inputs, &refused);
        if (!action.alarm) {
            *error = "script:" + std::to_string(action.line) + ": " + refused;
            return false;
        }
    }
    return true;
}

}  // namespace host
