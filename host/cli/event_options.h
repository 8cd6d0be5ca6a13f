// The command line's and the script's words for alarms, marks, the event log and the program run
// on an alarm, each read once into the typed values of HostOptions.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/cli/options.h"
#include "host/cli/script.h"
#include "host/events/alarm_words.h"

namespace host {

struct EventOptionWords {
    std::vector<std::string> alarms;                   // --alarm, as written
    std::string on_alarm_limit;                        // --on-alarm-limit
    std::optional<std::vector<std::string>> on_alarm;  // --on-alarm's words before the ';'
    std::string on_alarm_problem;  // why the --on-alarm words could not be taken
};

// Takes `--on-alarm PROGRAM [ARG...] ;` out of the host's words (up to a `--`) before the other
// options are read, since its words are the user's program's, not options.
void take_on_alarm_words(std::vector<std::string>& args, EventOptionWords& words);

// The typed values into `options`, the inputs already read: the first problem as
// "--alarm: ...", else nullopt.
std::optional<std::string> take_event_options(const EventOptionWords& words, HostOptions& options);

// What the alarms know of the run's inputs.
AlarmInputs alarm_inputs(const HostOptions& options);

// The script's `alarm` lines matched to the run's inputs; "script:LINE: ..." in `error` for the
// first that does not fit.
bool prepare_script_alarms(const HostOptions& options, Script& script, std::string* error);

}  // namespace host
