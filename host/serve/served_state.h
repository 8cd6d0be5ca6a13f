// What the page and /state.json show, as plain data the run fills in on its own thread.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace host {

struct ServedInput {
    int input = 0;                // the board's A/D input, 0..7
    std::string pen;              // "ch1".."ch8"
    std::string name;             // empty: none given
    std::string source;           // in the command line's words
    std::optional<int> code;      // nothing before the first conversion
    std::optional<double> volts;  // at the board
    std::string value;            // in the input's unit ("2.50 V", "250 degC")
    std::optional<int> lowest;    // codes, since the start or the last reset
    std::optional<int> highest;
    bool aliased = false;  // its source changes faster than the program converts it
};

struct ServedOutput {
    int output = 0;
    int code = 0;
    double volts = 0;
};

struct ServedState {
    std::string program;  // "TOVA", "boardtest"
    std::string state;    // "running", "exited with code 0", ...
    double machine_seconds = 0;
    std::optional<double> speed;  // machine seconds a wall second
    bool control = false;
    std::vector<ServedInput> inputs;
    std::vector<ServedOutput> outputs;
    std::vector<std::string> recordings;
    std::vector<std::string> alarms;      // active ones
    std::string events_json;              // the log's last lines, oldest first (lines_json)
    std::vector<std::string> new_events;  // those logged since the state before
};

// The state as one line of JSON each: `whole`, the body of /state.json and of a stream's first
// "state" event, with the event log's last lines as "events"; `news`, the stream's later ones,
// whose "log" holds the lines logged since the last, when there are any (the page keeps the last
// lines itself). Both from one text of the facts: the lines, which are long and change seldom, are
// made into JSON only when they change.
struct ServedTexts {
    std::string whole;
    std::string news;
};
ServedTexts served_texts(const ServedState& state);
// Lines as a JSON array of strings.
std::string lines_json(const std::deque<std::string>& lines);

}  // namespace host
