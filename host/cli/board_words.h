// The script line `board ...`, in the same words as the command line's board options:
//   silent on|off              the converter strobes no results (or does again)
//   conversion-time DURATION   as --conversion-time
//   input N=SOURCE             as --input
//   address HEX                as --board-address
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/sources/source_words.h"
#include "machine/board/ad_da_board.h"
#include "machine/machine.h"

namespace host {

struct BoardWords {
    machine::BoardSetting setting;  // for `input`, its source once `opened`
    SourceWords source;             // for `input`
    bool opened = false;            // the setting is whole: nothing is left to read or start
};

// nullopt with a one-line reason in `error` ("board silent: ...").
std::optional<BoardWords> parse_board_words(std::string_view text, std::string* error);

// The setting, its source opened; nullopt with "board input N: reason" in `error`.
std::optional<machine::BoardSetting> open_board_setting(const BoardWords& words,
                                                        std::string* error);
// Opens the source into `words` now (a recording is read) and marks them opened; false with
// "board input N: reason".
bool open_board_words(BoardWords& words, std::string* error);

inline constexpr std::string_view kNoBoardFitted = "no board is fitted (--board none)";

// Applied to the machine's board, the source opened first unless it is; an empty string on
// success, else a one-line reason.
std::string apply_to_board(machine::Machine& machine, const BoardWords& words);
// Parsed, opened and applied at once to the machine's board, as apply_to_board.
std::string board_command(machine::Machine& machine, std::string_view text);
// Parsed, opened and applied to a configuration before the machine is built.
std::string apply_board_words(machine::AdDaBoardConfig& config, std::string_view text);

}  // namespace host
