/*
 * Opens the minizip module on the first call and keeps the outcome, so a failed load is not tried
 * again.
 */
#include "host/common/minizip_calls.h"

#include "host/common/project_module.h"

namespace host {

const MinizipCalls* minizip_calls(std::string* error) {
    static const ProjectModule<MinizipCalls> loaded("libtova-minizip.so", kMinizipCallsSymbol,
                                                    "zip reader", kMinizipCallsVersion);
    return loaded.get(error);
}

}  // namespace host
