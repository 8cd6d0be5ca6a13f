// What went wrong with a run's outputs: each failure is told on stderr at once, the run goes on
// and the exit code says so at the end.
#pragma once

#include <string>

#include "host/common/messages.h"

namespace host {

struct OutputStatus {
    bool ok = true;
    void failed(const std::string& message) {
        tell(message);
        ok = false;
    }
};

}  // namespace host
