#include "host/sources/sigrok_support.h"

#include "host/common/project_module.h"

namespace host {

const sigrok::Interface* sigrok_support(std::string* error) {
    static const ProjectModule<sigrok::Interface> loaded(
        "libtova-sigrok.so", sigrok::kInterfaceSymbol, "sigrok support", sigrok::kInterfaceVersion);
    if (loaded.table == nullptr && error != nullptr) {
        *error = loaded.error;
    }
    return loaded.table;
}

}  // namespace host
