// What went wrong with a run's outputs: each failure is told on stderr at once, the run goes on
// and the exit code says so at the end.
#pragma once

#include <cstdio>
#include <string>

namespace host {

struct OutputStatus {
    bool ok = true;
    void failed(const std::string& message) {
        std::fprintf(stderr, "%s\n", message.c_str());
        ok = false;
    }
};

}  // namespace host
