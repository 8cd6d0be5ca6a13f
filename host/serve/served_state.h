// What the page and /state.json show, as plain data the run fills in on its own thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace host {

struct ServedInput {
    int input = 0;
    std::string name;
    std::string source;         // in the command line's words
    std::optional<int> code;    // nothing before the first conversion
    std::string value;          // the code in the input's unit ("2.50 V"); empty with no code
    std::optional<int> lowest;  // since the start or the last reset
    std::optional<int> highest;
};

struct ServedOutput {
    int output = 0;
    int code = 0;
    std::string value;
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
    std::vector<std::string> alarms;  // active ones
    std::vector<std::string> events;  // the log's last lines, oldest first
};

// One line of JSON (the body of /state.json and of the stream's "state" events).
std::string state_json(const ServedState& state);

}  // namespace host
