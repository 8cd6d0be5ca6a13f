#include "host/sources/sigrok_support.h"

#include "host/common/project_module.h"

namespace host {

namespace {

struct Loaded {
    const sigrok::Interface* table = nullptr;
    std::string error;
};

Loaded load() {
    Loaded loaded;
    void* symbol = project_module_symbol("libtova-sigrok.so", sigrok::kInterfaceSymbol,
                                         "sigrok support", &loaded.error);
    if (symbol == nullptr) {
        return loaded;
    }
    const auto table = reinterpret_cast<sigrok::InterfaceFunction>(symbol)();
    if (table == nullptr || table->version != sigrok::kInterfaceVersion) {
        loaded.error = "the sigrok support is of another build";
        return loaded;
    }
    loaded.table = table;
    return loaded;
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
