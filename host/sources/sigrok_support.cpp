// The module is looked for beside the executable (the build tree) and where the install puts it
// relative to the executable (PC98_SIGROK_MODULE_FROM_BIN), so an installed tree can move.
#include "host/sources/sigrok_support.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace host {

namespace {

constexpr const char* kModuleName = "libtova-sigrok.so";

struct Loaded {
    const sigrok::Interface* table = nullptr;
    std::string error;
};

std::filesystem::path executable_dir() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path{} : exe.parent_path();
}

// The first place that holds the module, or the installed place when none does (its dlerror
// then says what is missing).
std::filesystem::path module_path() {
    const std::filesystem::path dir = executable_dir();
    const std::filesystem::path candidates[] = {
        dir / kModuleName,
        (dir / PC98_SIGROK_MODULE_FROM_BIN).lexically_normal(),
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

Loaded load() {
    const std::filesystem::path path = module_path();
    const std::string cannot = "the sigrok support (" + path.string() + ") cannot be loaded: ";
    // Never closed: libsigrok's threads and exit handlers live as long as the process.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        return {nullptr, cannot + reason(path)};
    }
    void* symbol = dlsym(handle, sigrok::kInterfaceSymbol);
    if (symbol == nullptr) {
        return {nullptr, cannot + reason(path)};
    }
    const auto interface = reinterpret_cast<sigrok::InterfaceFunction>(symbol);
    const sigrok::Interface* table = interface();
    if (table == nullptr || table->version != sigrok::kInterfaceVersion) {
        return {nullptr, cannot + "it is of another build"};
    }
    return {table, {}};
}

}  // namespace

const sigrok::Interface* sigrok_support(std::string* error) {
    static const Loaded loaded = load();
    if (loaded.table == nullptr && error != nullptr) {
        *error = loaded.error;
    }
    return loaded.table;
}

}  // namespace host
