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

// A module's table of functions, got from its one exported function `symbol` (returning a
// `const Interface*`) and checked to be of this build's `version`.
template <typename Interface>
struct ProjectModule {
    const Interface* table = nullptr;
    std::string error;  // why `table` is nullptr

    ProjectModule(const std::string& file_name, const char* symbol, const std::string& what,
                  int version) {
        void* entry = project_module_symbol(file_name, symbol, what, &error);
        if (entry == nullptr) {
            return;
        }
        using Entry = const Interface* (*)();
        const Interface* found = reinterpret_cast<Entry>(entry)();
        if (found == nullptr || found->version != version) {
            error = "the " + what + " (" + file_name + ") is of another build";
            return;
        }
        table = found;
    }

    // The table, or nullptr with the reason in `why` (when given).
    const Interface* get(std::string* why) const {
        if (table == nullptr && why != nullptr) {
            *why = error;
        }
        return table;
    }
};

}  // namespace host
