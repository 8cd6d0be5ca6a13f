/*
 * Turns script text into a list of timed actions and stops at the first line it cannot accept,
 * naming that line in the error. load_script reads the file, hands its text to parse_script and
 * then checks the paths the script would write to. Within the parser a running time grows with
 * each wait line, and every other accepted line becomes an action stamped with the time reached so
 * far.
 */
#include "host/script.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/cp932.h"
#include "host/duration.h"
#include "host/output_paths.h"

namespace host {

namespace {

// The result is a view into the caller's text, so it lives only as long as that text does. A
// carriage return is dropped at the end but not at the front.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

struct Verb {
    std::string_view name;
    ScriptAction::Kind kind;
};

}  // namespace

// Text without actions gives an empty script, not an error, and `error` is written only on
// failure. As an example of the times, "wait 100ms", "key a", "wait 20ms", "key b" gives a at 100
// ms and b at 120 ms.
std::optional<Script> parse_script(std::string_view text, std::string* error) {
    Script script;
    machine::Duration at{};
    int line_number = 0;
    // Captures the line number by reference, so the message names the line being parsed when it is
    // called.
    auto fail = [&](const std::string& message) {
        *error = "script:" + std::to_string(line_number) + ": " + message;
        return std::nullopt;
    };
    while (!text.empty()) {
        ++line_number;
        const std::size_t end = text.find('\n');
        std::string_view raw_line = text.substr(0, end);
        // The last line may have no newline. Adding 1 to npos would wrap to 0, remove nothing and
        // keep the loop on the same line for ever.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // The text after "type " is kept as written, up to a CR of a CRLF line end.
        if (!raw_line.empty() && raw_line.back() == '\r') {
            raw_line.remove_suffix(1);
        }
        const std::string_view line = trim(raw_line);
        // A # starts a comment only as the first character that is not blank, so "key #" is still
        // an action.
        if (line.empty() || line.front() == '#') {
            continue;
        }
        for (const char c : line) {
            // Compared as unsigned: where char is signed, the UTF-8 bytes from 0x80 up would be
            // negative and pass for control characters.
            const auto byte = static_cast<unsigned char>(c);
            if ((byte < 0x20 && c != '\t') || byte == 0x7F) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "0x%02X", byte);
                return fail(std::string("a control character (") + hex +
                            ") in the line; `key 0xNN` types one");
            }
        }
        // With no blank in the line this is npos, and the substr below takes the whole line as the
        // verb.
        const std::size_t space = line.find_first_of(" \t");
        const std::string_view verb = line.substr(0, space);
        const std::string_view rest =
            space == std::string_view::npos ? std::string_view{} : trim(line.substr(space + 1));

        if (verb == "wait") {
            if (rest.empty()) {
                return fail("'wait' needs a duration (e.g. wait 120ms)");
            }
            if (rest.find_first_of(" \t") != std::string_view::npos) {
                return fail("'wait' takes one duration (e.g. wait 120ms), not '" +
                            std::string(rest) + "'");
            }
            std::string duration_error;
            const std::optional<machine::Duration> duration = parse_duration(rest, &duration_error);
            if (!duration.has_value()) {
                return fail(duration_error);
            }
            // Compared by subtraction before the time is added to, since the sum itself could
            // overflow. With 10 units left below the maximum, a wait of 10 is accepted and one of
            // 11 refused.
            if (at > machine::Duration::max() - *duration) {
                return fail("the script runs past the end of machine time");
            }
            at += *duration;
            // A wait leaves no action of its own, so one after the last action changes nothing.
            continue;
        }

        ScriptAction action;
        action.at = at;
        action.line = line_number;
        if (verb == "key") {
            if (rest.empty()) {
                return fail("'key' needs a key (a character, 0xNN or a name such as ESC)");
            }
            std::string key_error;
            const std::optional<KeyStroke> key = parse_key(rest, &key_error);
            if (!key.has_value()) {
                return fail(key_error);
            }
            action.kind = ScriptAction::Kind::key;
            action.key = *key;
        } else if (verb == "type") {
            // Everything after the one separating blank (blanks at the end of a line are dropped;
            // `key SPACE` types a trailing one).
            const std::string_view typed =
                space == std::string_view::npos ? std::string_view{} : line.substr(space + 1);
            // The line is already trimmed, so this is empty only when "type" stands alone. Further
            // blanks after the separator belong to the text: two blanks before "a" type a blank
            // and then "a".
            if (typed.empty()) {
                return fail("'type' needs text to type");
            }
            // Converted while parsing, so that a character without a CP932 form refuses the script
            // before the run instead of in the middle of it.
            const std::optional<std::string> bytes = utf8_to_cp932(typed);
            if (!bytes.has_value()) {
                return fail("the text to type cannot be written in code page 932");
            }
            action.kind = ScriptAction::Kind::type;
            action.argument = *bytes;
        } else if (verb == "screenshot" || verb == "text" || verb == "state") {
            if (rest.empty()) {
                std::string message(1, '\'');
                message.append(verb).append("' needs a file name");
                return fail(message);
            }
            action.kind = verb == "screenshot" ? ScriptAction::Kind::screenshot
                          : verb == "text"     ? ScriptAction::Kind::text
                                               : ScriptAction::Kind::state;
            // The whole rest of the line is the name, so a file name may contain blanks and needs
            // no quotes.
            action.argument = std::string(rest);
        } else if (verb == "board") {
            if (rest.empty()) {
                return fail("'board' needs a command for the board");
            }
            // The board's words are only stored here; apart from being present they are not
            // checked.
            action.kind = ScriptAction::Kind::board;
            action.argument = std::string(rest);
        } else if (verb == "quit") {
            if (!rest.empty()) {
                return fail("'quit' takes nothing after it");
            }
            action.kind = ScriptAction::Kind::quit;
        } else {
            return fail("unknown action '" + std::string(verb) +
                        "' (wait, key, type, screenshot, text, state, board, quit)");
        }
        script.actions.push_back(std::move(action));
    }
    return script;
}

std::optional<Script> load_script(const std::string& path, std::string* error) {
    std::error_code ec;
    // Looked at first because some platforms open a directory as a stream and fail only when it is
    // read. The error_code form does not throw: a path that cannot be examined counts as no
    // directory and goes on to the open below.
    if (std::filesystem::is_directory(path, ec)) {
        *error = "script: '" + path + "' is a directory";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "script: cannot read '" + path + "'";
        return std::nullopt;
    }
    std::ostringstream content;
    // An empty file sets the fail bit on `content`, not on `in`, so it passes the check below and
    // parses as a script without actions.
    content << in.rdbuf();
    if (in.bad()) {
        *error = "script: cannot read '" + path + "'";
        return std::nullopt;
    }
    std::optional<Script> script = parse_script(content.str(), error);
    if (!script.has_value()) {
        return std::nullopt;
    }
    // The files the script writes, looked at before anything runs.
    for (const ScriptAction& action : script->actions) {
        const bool writes = action.kind == ScriptAction::Kind::screenshot ||
                            action.kind == ScriptAction::Kind::text ||
                            action.kind == ScriptAction::Kind::state;
        std::string path_error;
        // The first path refused fails the whole load, with the line number of its action in the
        // message.
        if (writes && !check_output_path(action.argument, &path_error)) {
            *error = "script:" + std::to_string(action.line) + ": " + path_error;
            return std::nullopt;
        }
    }
    return script;
}

}  // namespace host
