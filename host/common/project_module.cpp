#include "host/common/project_module.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace host {

namespace {

std::filesystem::path executable_dir() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path{} : exe.parent_path();
}

// The first place that holds the module, or the installed place when none does (dlerror then
// says what is missing).
std::filesystem::path module_path(const std::string& file_name) {
    const std::filesystem::path dir = executable_dir();
    const std::filesystem::path candidates[] = {
        dir / file_name,
        (dir / PC98_MODULE_DIR_FROM_BIN / file_name).lexically_normal(),
    };
    for (const std::filesystem::path& path : candidates) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(path, ec)) {
            return path;
        }
    }
    return candidates[1];
}

// dlerror's text without the path it begins with, which the message names already.
std::string reason(const std::filesystem::path& path) {
    std::string said = dlerror();
    const std::string named = path.string() + ": ";
    return said.starts_with(named) ? said.substr(named.size()) : said;
}

}  // namespace

void* project_module_symbol(const std::string& file_name, const char* symbol,
                            const std::string& what, std::string* error) {
    const std::filesystem::path path = module_path(file_name);
    const std::string cannot = "the " + what + " (" + path.string() + ") cannot be loaded: ";
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    void* found = handle != nullptr ? dlsym(handle, symbol) : nullptr;
    if (found == nullptr && error != nullptr) {
        *error = cannot + reason(path);
    }
    return found;
}

}  // namespace host
