/*
 * Builds the run's state and the window title as plain text from the optional outcome and the
 * machine's fitted board, if there is one.
 */
#include "host/common/run_state.h"

#include <cstdio>

namespace host {

std::string run_state_text(const std::optional<RunOutcome>& outcome) {
    if (!outcome.has_value()) {
        return "running";
    }
    switch (outcome->kind) {
        case RunOutcome::Kind::exited:
            return "exited with code " + std::to_string(outcome->program_code);
        case RunOutcome::Kind::run_limit:
            return "stopped by the run limit";
        case RunOutcome::Kind::host_request:
            return "stopped";
    }
    // Taken when the kind matches none of the cases above, so the caller still gets a text.
    return "running";
}

std::string window_title(std::string_view program_name, machine::Machine& machine,
                         const std::optional<RunOutcome>& outcome) {
    std::string board = "no board";
    if (const machine::AdDaBoard* fitted = machine.board()) {
        // Four padded digits and the terminator fit in 8 bytes: base 0xD0 becomes "00D0".
        char address[8];
        std::snprintf(address, sizeof address, "%04X", unsigned{fitted->config().base_address});
        board = std::string("simulated board at ") + address;
    }
    return std::string(program_name) + " - " + board + " - " + run_state_text(outcome);
}

}  // namespace host
