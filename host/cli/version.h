// `--version`: this build's version and the versions of the libraries it links.
#pragma once

#include <string>
#include <string_view>

namespace host {

std::string version_text(std::string_view program_name);

}  // namespace host
