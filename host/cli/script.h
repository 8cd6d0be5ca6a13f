// Scripts: timed actions in machine time, one a line.
//
//   wait DURATION      the following actions come this much later
//   key K              one key: a character, a byte 0xNN or a name (ESC, F1, SHIFT-F1, ROLLUP, ...)
//   type TEXT          the rest of the line, byte by byte (UTF-8 is typed as code page 932)
//   screenshot F.png   the screen as shown
//   text F.txt         the text screen as UTF-8
//   state F.json       the machine's state
//   board ARGS         a setting of the board (host/cli/board_words.h), its words read at once
//   dos ARGS           a fault of the DOS model (host/cli/dos_faults.h)
//   quit               stop the run as --run-for would
//
// Blank lines and lines whose first non-blank character is '#' are skipped. Actions at the same
// time run in the order of their lines. File names are host paths, relative to the host's current
// directory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/cli/board_words.h"
#include "host/cli/dos_faults.h"
#include "host/common/machine_adapter.h"
#include "machine/machine_time.h"

namespace host {

struct ScriptAction {
    enum class Kind : std::uint8_t { key, type, screenshot, text, state, board, dos, quit };
    Kind kind = Kind::quit;
    machine::Duration at{};  // from the start of the run
    int line = 0;
    std::string argument;  // file name, the bytes to type, or the board's words as written
    KeyStroke key{};
    BoardWords board;  // its source opened before the run unless it is live
    DosFault dos_fault{};
};

struct Script {
    std::vector<ScriptAction> actions;  // in time order
};

// nullopt with "script:LINE: message" in `error` at the first bad line.
std::optional<Script> parse_script(std::string_view text, std::string* error);
std::optional<Script> load_script(const std::string& path, std::string* error);

}  // namespace host
