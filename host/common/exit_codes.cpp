/*
 * Maps how a run ended to the process exit code, checking for failed outputs first so that they
 * override even the program's own code.
 */
#include "host/common/exit_codes.h"

namespace host {

int exit_code_for(const RunOutcome& outcome, bool outputs_written) {
    if (!outputs_written) {
        return kExitHostFailure;
    }
    switch (outcome.kind) {
        case RunOutcome::Kind::exited:
            return outcome.program_code;
        case RunOutcome::Kind::run_limit:
        case RunOutcome::Kind::host_request:
            return kExitStopped;
    }
    return kExitHostFailure;
}

}  // namespace host
