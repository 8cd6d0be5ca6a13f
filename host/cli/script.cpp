/*
 * Turns script text into a list of timed actions, or into one message naming the first bad line.
 * load_script reads the file and hands its text to parse_script, which goes line by line:
 * split_line cuts off the verb, take_wait moves a running time, and take_action picks the helper
 * for the verb. The helpers share one contract: an empty string means success, other text is the
 * problem. Durations cannot be negative, so the actions come out in time order without sorting.
 * load_script then checks the output names, so a bad one is refused before the run.
 */
#include "host/cli/script.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/cli/dos_faults.h"
#include "host/cli/key_names.h"
#include "host/common/cp932.h"
#include "host/common/duration.h"
#include "host/common/words.h"
#include "host/outputs/output_paths.h"

namespace host {

namespace {

// One line cut into its verb and the rest, blanks around the rest dropped. `typed` keeps the text
// after the one blank behind the verb as written, for `type`.
struct ScriptLine {
    std::string_view verb;
    std::string_view rest;
    std::string_view typed;
};

// Expects a trimmed line, as a leading blank would give an empty verb. With two blanks in "type
// a", `rest` is "a" but `typed` is " a".
ScriptLine split_line(std::string_view line) {
    const std::size_t space = line.find_first_of(" \t");
    if (space == std::string_view::npos) {
        return {line, {}, {}};
    }
    return {line.substr(0, space), trim(line.substr(space + 1)), line.substr(space + 1)};
}

// The first control character of the line, described, or empty.
std::string find_control_character(std::string_view line) {
    for (const char c : line) {
        // Compared unsigned: where char is signed, the bytes of a UTF-8 character are negative and
        // would count as below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\t') || byte == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", byte);
            return std::string("a control character (") + hex +
                   ") in the line; `key 0xNN` types one";
        }
    }
    return {};
}

// `wait DURATION`: moves the time of the actions that follow.
std::string take_wait(std::string_view rest, machine::Duration& at) {
    if (rest.empty()) {
        return "'wait' needs a duration (e.g. wait 120ms)";
    }
    if (rest.find_first_of(" \t") != std::string_view::npos) {
        return "'wait' takes one duration (e.g. wait 120ms), not '" + std::string(rest) + "'";
    }
    std::string error;
    const std::optional<machine::Duration> duration = parse_duration(rest, &error);
    if (!duration.has_value()) {
        return error;
    }
    // Tested by subtraction before adding, because overflow in the sum itself would be undefined.
    // The duration is never negative, so the subtraction stays in range.
    if (at > machine::Duration::max() - *duration) {
        return "the script runs past the end of machine time";
    }
    at += *duration;
    return {};
}

std::string take_key(std::string_view rest, ScriptAction& action) {
    if (rest.empty()) {
        return "'key' needs a key (a character, 0xNN or a name such as ESC)";
    }
    std::string error;
    const std::optional<KeyStroke> key = parse_key(rest, &error);
    if (!key.has_value()) {
        return error;
    }
    action.kind = ScriptAction::Kind::key;
    action.key = *key;
    return {};
}

// Everything after the one separating blank (blanks at the end of a line are dropped; `key SPACE`
// types a trailing one).
std::string take_type(std::string_view typed, ScriptAction& action) {
    if (typed.empty()) {
        return "'type' needs text to type";
    }
    // Converted while parsing, so text outside the code page refuses the script instead of failing
    // mid-run. The argument then holds code page 932 bytes, not UTF-8.
    const std::optional<std::string> bytes = utf8_to_cp932(typed);
    if (!bytes.has_value()) {
        return "the text to type cannot be written in code page 932";
    }
    action.kind = ScriptAction::Kind::type;
    action.argument = *bytes;
    return {};
}

// An empty rest is not caught here as it is in take_key and take_board; parse_dos_fault decides on
// it.
std::string take_dos(std::string_view rest, ScriptAction& action) {
    std::string error;
    const std::optional<DosFault> fault = parse_dos_fault(rest, &error);
    if (!fault.has_value()) {
        return error;
    }
    action.kind = ScriptAction::Kind::dos;
    action.dos_fault = *fault;
    return {};
}

std::string take_board(std::string_view rest, ScriptAction& action) {
    if (rest.empty()) {
        return "'board' needs a command for the board";
    }
    std::string error;
    // Not const, so that the words can be moved into the action below.
    std::optional<BoardWords> words = parse_board_words(rest, &error);
    if (!words.has_value()) {
        return error;
    }
    action.kind = ScriptAction::Kind::board;
    action.argument = std::string(rest);
    action.board = std::move(*words);
    return {};
}

struct VerbWithArgument {
    std::string_view verb;
    ScriptAction::Kind kind;
    std::string_view missing;  // the message when nothing follows the verb
};

// These verbs take the whole rest as one file name, inner blanks included: `text my screen.txt`
// names "my screen.txt". A new entry also belongs in the unknown-action message and, if it names
// an output, in load_script's `writes` test.
constexpr VerbWithArgument kVerbsWithArgument[] = {
    {"screenshot", ScriptAction::Kind::screenshot, "'screenshot' needs a file name"},
    {"text", ScriptAction::Kind::text, "'text' needs a file name"},
    {"state", ScriptAction::Kind::state, "'state' needs a file name"},
};

// Every verb but `wait`: the action of the line, or the message why there is none.
std::string take_action(const ScriptLine& line, ScriptAction& action) {
    if (line.verb == "key") {
        return take_key(line.rest, action);
    }
    if (line.verb == "type") {
        return take_type(line.typed, action);
    }
    if (line.verb == "dos") {
        return take_dos(line.rest, action);
    }
    if (line.verb == "board") {
        return take_board(line.rest, action);
    }
    for (const VerbWithArgument& verb : kVerbsWithArgument) {
        if (line.verb == verb.verb) {
            if (line.rest.empty()) {
                return std::string(verb.missing);
            }
            action.kind = verb.kind;
            action.argument = std::string(line.rest);
            return {};
        }
    }
    if (line.verb == "quit") {
        // Set even if the line is then refused; parse_script drops the action whenever a message
        // comes back.
        action.kind = ScriptAction::Kind::quit;
        return line.rest.empty() ? std::string{} : "'quit' takes nothing after it";
    }
    return "unknown action '" + std::string(line.verb) +
           "' (wait, key, type, screenshot, text, state, board, dos, quit)";
}

// The next line of `text`, taken off its front, without its line end.
std::string_view next_line(std::string_view& text) {
    // With no newline left, substr takes all that remains and the text becomes empty, which ends
    // parse_script's loop. "a\nb" gives "a" and leaves "b".
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // The text after "type " is kept as written, up to a CR of a CRLF line end.
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return line;
}

}  // namespace

// `error` must not be null, as a bad line writes to it directly. The actions collected before that
// line are discarded.
std::optional<Script> parse_script(std::string_view text, std::string* error) {
    Script script;
    machine::Duration at{};
    // Skipped lines count too, so a message carries the number an editor shows.
    for (int line_number = 1; !text.empty(); ++line_number) {
        const std::string_view line = trim(next_line(text));
        if (line.empty() || line.front() == '#') {
            continue;
        }
        const ScriptLine parts = split_line(line);
        ScriptAction action;
        // The sum of the waits so far: after `wait 1s` and `wait 500ms` an action gets 1.5 s.
        action.at = at;
        action.line = line_number;
        // Checked before the verb is acted on, so a refused line never moves the time. Comment
        // lines are already skipped and may hold such bytes.
        std::string problem = find_control_character(line);
        if (problem.empty()) {
            problem = parts.verb == "wait" ? take_wait(parts.rest, at) : take_action(parts, action);
        }
        if (!problem.empty()) {
            *error = "script:" + std::to_string(line_number) + ": " + problem;
            return std::nullopt;
        }
        if (parts.verb != "wait") {
            script.actions.push_back(std::move(action));
        }
    }
    return script;
}

std::optional<Script> load_script(const std::string& path, std::string* error) {
    std::error_code ec;
    // Tested first because on Linux opening a directory can succeed and only reading it fails. The
    // error code overload keeps a missing path from throwing; the open below reports that.
    if (std::filesystem::is_directory(path, ec)) {
        *error = "--script: '" + path + "' is a directory";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "--script: cannot read '" + path + "'";
        return std::nullopt;
    }
    std::ostringstream content;
    // An empty file leaves an empty string and gives a script without actions, which is no error.
    content << in.rdbuf();
    if (in.bad()) {
        *error = "--script: cannot read '" + path + "'";
        return std::nullopt;
    }
    // The temporary string dies with this statement, so an action must own its text and not keep a
    // view into it.
    std::optional<Script> script = parse_script(content.str(), error);
    if (!script.has_value()) {
        return std::nullopt;
    }
    // The files the script writes, looked at before anything runs.
    for (const ScriptAction& action : script->actions) {
        const bool writes = action.kind == ScriptAction::Kind::screenshot ||
                            action.kind == ScriptAction::Kind::text ||
                            action.kind == ScriptAction::Kind::state;
        // Gets the reason of the first check that fails; the PNG check runs only once the output
        // name has passed.
        std::string path_error;
        if ((writes && !check_output_name(action.argument, outputs_may_replace(), &path_error)) ||
            (action.kind == ScriptAction::Kind::screenshot &&
             !check_png_name(action.argument, &path_error))) {
            *error = "script:" + std::to_string(action.line) + ": " + path_error;
            return std::nullopt;
        }
    }
    return script;
}

}  // namespace host
