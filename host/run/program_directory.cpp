/*
 * Chooses the host directory that serves as the program's own. The facts about this process (where
 * its executable is, whether that is writable, the user's directories) are gathered first and
 * handed to a function that decides from them alone, without touching the file system. Only the
 * per-user choice is then created.
 */
#include "host/run/program_directory.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace host {

namespace {

bool installed_place(const std::filesystem::path& dir) {
    std::filesystem::path normal = dir.lexically_normal();
    if (!normal.has_filename()) {
        // Without this step a trailing slash would leave an empty file name and the bin test below
        // would miss.
        normal = normal.parent_path();  // "usr/bin/" is "usr/bin"
    }
    if (normal.filename() == "bin") {
        return true;
    }
    for (const char* root : {"/usr", "/opt"}) {
        // The relative path tells inside from outside: /usr/lib/x against /usr gives lib/x, and
        // /usr itself gives a dot, both inside; /home/u gives ../home/u, which is outside. A
        // relative directory has no such path to an absolute root, and the result is empty.
        const std::filesystem::path inside = normal.lexically_relative(root);
        if (!inside.empty() && *inside.begin() != "..") {
            return true;
        }
    }
    return false;
}

std::filesystem::path executable_directory() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        return std::filesystem::current_path(ec);
    }
    return exe.parent_path();
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

std::string home_directory() {
    std::string home = environment("HOME");
    if (home.empty()) {
        // With HOME unset or empty, the user database is asked; if it has no entry either, the
        // result stays empty.
        if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr) {
            home = entry->pw_dir;
        }
    }
    return home;
}

}  // namespace

std::filesystem::path default_program_directory(const ProgramDirectoryFacts& facts) {
    if (facts.executable_dir_writable && !installed_place(facts.executable_dir)) {
        return facts.executable_dir;
    }
    const std::filesystem::path config = facts.xdg_config_home;
    if (!config.empty() && config.is_absolute()) {
        return config / "tova";
    }
    return std::filesystem::path(facts.home) / ".config" / "tova";
}

std::filesystem::path default_program_directory() {
    ProgramDirectoryFacts facts;
    facts.executable_dir = executable_directory();
    facts.executable_dir_writable = ::access(facts.executable_dir.c_str(), W_OK) == 0;
    facts.xdg_config_home = environment("XDG_CONFIG_HOME");
    facts.home = home_directory();
    std::filesystem::path dir = default_program_directory(facts);
    // The executable's directory already exists, so only a per-user one needs making.
    if (dir != facts.executable_dir) {
        // A directory that cannot be made shows to the program as a disk it cannot write.
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
    }
    return dir;
}

}  // namespace host
