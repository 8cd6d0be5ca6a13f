/*
 * Gives the rest of the host one shared way to the sigrok module's table of functions, loaded on
 * first use.
 */
#include "host/sources/sigrok_support.h"

#include "host/common/project_module.h"

namespace host {

const sigrok::Interface* sigrok_support(std::string* error) {
    // A function-local static is initialised once, at the first call, even when several threads
    // arrive together.
    static const ProjectModule<sigrok::Interface> loaded(
        "libtova-sigrok.so", sigrok::kInterfaceSymbol, "sigrok support", sigrok::kInterfaceVersion);
    return loaded.get(error);
}

}  // namespace host
