// The project's own modules (libtova-*.so), each linked against a library only some runs use and
// opened the first time one does. A module lies beside the executable in the build tree and, when
// installed, in the private library folder PC98_MODULE_DIR_FROM_BIN relative to bin/, so an
// installed tree can move. A module is never closed: its libraries' threads and exit handlers
// live as long as the process.
#pragma once

#include <string>

namespace host {

// The address of `symbol` in module `file_name`, or nullptr with "the WHAT (PATH) cannot be
// loaded: WHY" in `error`.
void* project_module_symbol(const std::string& file_name, const char* symbol,
                            const std::string& what, std::string* error);

}  // namespace host
