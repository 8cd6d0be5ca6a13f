/*
 * Copies the program's new output to the host's stdout, with the count of bytes already taken and
 * the decoder's state carried from one pump to the next.
 */
#include "host/run/stdout_echo.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "host/common/machine_adapter.h"

namespace host {

void StdoutEcho::pump(machine::Machine& machine) {
    const std::string_view bytes = stdout_bytes(machine, echoed_);
    if (bytes.empty()) {
        return;
    }
    // Counts the CP932 bytes taken, not the UTF-8 bytes written, because it is the offset of the
    // next read.
    echoed_ += bytes.size();
    const std::string text = decoder_.decode(bytes);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void StdoutEcho::finish(machine::Machine& machine) {
    pump(machine);
    const std::string rest = decoder_.finish();
    std::fwrite(rest.data(), 1, rest.size(), stdout);
    std::fflush(stdout);
}

}  // namespace host
