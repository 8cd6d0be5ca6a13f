/*
 * Turns the words of a board setting into a typed machine::BoardSetting and applies it to a
 * running machine or to a configuration. The work has two stages: parse_board_words only reads the
 * text and keeps an input's source as words, then open_board_setting opens that source. A caller
 * may run them apart, calling open_board_words early so that apply_to_board later finds the source
 * ready. A failure at either stage leaves the board or the configuration unchanged.
 */
#include "host/cli/board_words.h"

#include "host/common/duration.h"
#include "host/common/words.h"

namespace host {

namespace {

using machine::BoardSetting;

std::optional<BoardWords> refuse(std::string* error, std::string message) {
    if (error != nullptr) {
        *error = std::move(message);
    }
    return std::nullopt;
}

std::optional<BoardWords> parse_input(std::string_view rest, std::string* error) {
    const std::optional<InputAssignment> assignment = parse_input_assignment(rest);
    if (!assignment) {
        return refuse(error, "board input: expected " + std::string(kInputAssignmentWords));
    }
    std::string reason;
    std::optional<SourceWords> source = parse_source_words(assignment->source, &reason);
    if (!source) {
        return refuse(error, "board input " + std::to_string(assignment->input) + ": " + reason);
    }
    BoardWords words;
    words.setting.kind = BoardSetting::Kind::input;
    // For `input 2=SOURCE` the setting gets index 2 only; setting.source is filled later, by
    // open_board_setting, from the words kept beside it.
    words.setting.input = static_cast<std::size_t>(assignment->input);
    words.source = std::move(*source);
    return words;
}

}  // namespace

std::optional<BoardWords> parse_board_words(std::string_view text, std::string* error) {
    text = trim(text);
    const std::size_t space = text.find_first_of(" \t");
    // Without a blank, space is npos: word takes the whole text and rest stays empty. A bare
    // "silent" therefore gets as far as its own check and is refused with "expected on or off",
    // not as an unknown setting.
    const std::string_view word = text.substr(0, space);
    const std::string_view rest =
        space == std::string_view::npos ? std::string_view{} : trim(text.substr(space));
    BoardWords words;
    if (word == "silent") {
        if (rest != "on" && rest != "off") {
            return refuse(error, "board silent: expected on or off");
        }
        words.setting.kind = BoardSetting::Kind::silent;
        words.setting.silent = rest == "on";
        return words;
    }
    if (word == "conversion-time") {
        std::string reason;
        const std::optional<machine::Duration> time = parse_conversion_time(rest, &reason);
        if (!time) {
            return refuse(error, "board conversion-time: " + reason);
        }
        words.setting.kind = BoardSetting::Kind::conversion_time;
        words.setting.conversion_time = *time;
        return words;
    }
    if (word == "input") {
        return parse_input(rest, error);
    }
    if (word == "address") {
        const std::optional<std::uint16_t> address = parse_board_base(rest);
        if (!address) {
            return refuse(error, "board address: '" + std::string(rest) + "' is not " +
                                     std::string(kBoardBaseWords));
        }
        words.setting.kind = BoardSetting::Kind::address;
        words.setting.address = *address;
        return words;
    }
    return refuse(error, "board: unknown setting \"" + std::string(word) +
                             "\" (silent, conversion-time, input, address)");
}

std::optional<BoardSetting> open_board_setting(const BoardWords& words, std::string* error) {
    BoardSetting setting = words.setting;
    // Only an input has something to open. Once `opened` is set, the copied setting already
    // carries its source, and opening again would repeat the work, such as reading a recording.
    if (setting.kind == BoardSetting::Kind::input && !words.opened) {
        std::string reason;
        std::optional<machine::SignalSource> source = open_source(words.source, &reason);
        if (!source) {
            *error = "board input " + std::to_string(setting.input) + ": " + reason;
            return std::nullopt;
        }
        setting.source = std::move(*source);
    }
    return setting;
}

bool open_board_words(BoardWords& words, std::string* error) {
    // The result is held apart until it is known to be good, so after a failure `words` still has
    // its unopened source and `opened` stays false.
    std::optional<BoardSetting> setting = open_board_setting(words, error);
    if (!setting) {
        return false;
    }
    words.setting = std::move(*setting);
    words.opened = true;
    return true;
}

namespace {

std::optional<BoardSetting> parse_and_open(std::string_view text, std::string* error) {
    const std::optional<BoardWords> words = parse_board_words(text, error);
    return words ? open_board_setting(*words, error) : std::nullopt;
}

}  // namespace

std::string apply_to_board(machine::Machine& machine, const BoardWords& words) {
    // Looked at before the source is opened, so that no recording is read or device started for a
    // machine that has no board to use it.
    if (machine.board() == nullptr) {
        return std::string(kNoBoardFitted);
    }
    std::string error;
    const std::optional<BoardSetting> setting = open_board_setting(words, &error);
    if (setting) {
        machine.board()->apply(*setting);
    }
    return error;
}

std::string board_command(machine::Machine& machine, std::string_view text) {
    // Tested before parsing as well: without a board the answer is kNoBoardFitted even when the
    // words themselves are wrong.
    if (machine.board() == nullptr) {
        return std::string(kNoBoardFitted);
    }
    std::string error;
    const std::optional<BoardWords> words = parse_board_words(text, &error);
    return words ? apply_to_board(machine, *words) : error;
}

// Needs no machine, so there is no test for a fitted board; the setting goes into `config`, which
// the machine is built from later.
std::string apply_board_words(machine::AdDaBoardConfig& config, std::string_view text) {
    std::string error;
    const std::optional<BoardSetting> setting = parse_and_open(text, &error);
    if (setting) {
        machine::apply_board_setting(config, *setting);
    }
    return error;
}

}  // namespace host
