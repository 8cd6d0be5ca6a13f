// Exit codes of the host process. The program's own exit code (0..255) is passed through when the
// program ended by itself; the host's own outcomes use codes the programs never return (TOVA only
// returns 0, boardtest 0 or 1), following the convention of timeout(1).
#pragma once

#include <cstdint>
#include <optional>

namespace host {

inline constexpr int kExitUsage = 2;      // bad option, bad value or bad script line
inline constexpr int kExitStopped = 124;  // --run-for or a script `quit` stopped a running program
inline constexpr int kExitHostFailure =
    125;  // the window could not open, a dump could not be written

// How a run ended.
struct RunOutcome {
    enum class Kind : std::uint8_t { exited, run_limit, host_request };
    Kind kind = Kind::exited;
    std::uint8_t program_code = 0;  // only for `exited`
};

// The host's exit code for an outcome; a failed dump turns any outcome into kExitHostFailure.
int exit_code_for(const RunOutcome& outcome, bool outputs_written);

}  // namespace host
