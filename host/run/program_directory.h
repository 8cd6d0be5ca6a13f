// Where the program's own directory (A:\, where TOVA keeps TOVA.BCF) is on the host when
// --program-dir does not say: beside the executable, as on the program's diskette, when the user
// may write there; a per-user place when the program is installed.
#pragma once

#include <filesystem>
#include <string>

namespace host {

struct ProgramDirectoryFacts {
    std::filesystem::path executable_dir;
    bool executable_dir_writable = false;
    std::string xdg_config_home;  // empty when unset
    std::string home;             // the user's home directory
};

// `executable_dir` when it is writable and not an installed place: a bin/ directory (which holds
// programs, not their files) or one below /usr or /opt (which the file system hierarchy keeps
// read-only, even for root). Otherwise $XDG_CONFIG_HOME/tova, or HOME/.config/tova when
// XDG_CONFIG_HOME is unset, empty or relative.
std::filesystem::path default_program_directory(const ProgramDirectoryFacts& facts);

// The same for this process, the per-user directory made when it is the one chosen.
std::filesystem::path default_program_directory();

}  // namespace host
