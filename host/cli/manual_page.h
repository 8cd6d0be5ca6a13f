// `--help` as a manual page: every host option with its value and default, the forms of the
// signal sources with an example each, the script's lines, the window's keys and the exit codes.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/cli/manual_document.h"

#include "host/cli/script.h"
#include "host/sources/source_words.h"

namespace host {

// What the manual says of one option beyond the parser's table: what holds without it.
struct OptionDefault {
    std::string_view name;
    std::string_view default_text;
};
// One entry per option of host_option_table(), in its order.
std::span<const OptionDefault> option_defaults();

struct ManualForm {
    std::string_view form;     // "sine:HZ[:AMPLITUDE[:OFFSET]]"
    std::string_view meaning;  // one sentence
    std::string_view example;  // words the parser takes
};
// The form of each kind of source (of the generators, and of the host's own kinds), and of each
// script line but `wait`; nullopt for a kind with no words of its own (a feed is the host's file
// or device).
std::optional<ManualForm> generator_form(machine::SignalSource::Kind kind);
std::optional<ManualForm> host_source_form(SourceWords::Kind kind);
// range=, name= and scale=, after any source.
ManualForm description_form();
ManualForm script_line_form(ScriptAction::Kind kind);

// The whole page for `program_name` ("tova", "boardtest"), and its two renderings: the text
// `--help` prints and the roff page of section 1 (`version` "1.0.0", `date` YYYY-MM-DD).
ManualDocument manual_document(std::string_view program_name);
std::string manual_page(std::string_view program_name);
std::string manual_page_roff(std::string_view program_name, std::string_view version,
                             std::string_view date);

}  // namespace host
