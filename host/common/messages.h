// Lines for the user on stderr, in one voice: the program's name first ("tova: ",
// "boardtest: "), then the option or source the line is about, then what happened. A usage error
// (exit code 2) ends with "(see --help)".
#pragma once

#include <string>
#include <string_view>

namespace host {

// The name the lines start with, set once as the host starts (argv[0]'s file name). Until then
// lines go out without it.
void set_message_name(std::string_view name);
[[nodiscard]] const std::string& message_name();

// "tova: LINE": one line on stderr, the line end added.
void tell(std::string_view line);

// "tova: MESSAGE (see --help)", for a usage error, without the line end.
[[nodiscard]] std::string usage_line(std::string_view message);

}  // namespace host
