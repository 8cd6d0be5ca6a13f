// Exit codes of the host process. The program's own exit code (0..255) is passed through when the
// program ended by itself; the host's own outcomes use codes the programs never return (TOVA only
// returns 0, boardtest 0 or 1), following the convention of timeout(1).
#pragma once

#include <cstdint>
#include <optional>

namespace host {

// A bad option, bad value or bad script line: nothing was run.
inline constexpr int kExitUsage = 2;
// --run-for, a script `quit`, the window's close button or a host signal (ctrl-C) stopped a
// program still running.
inline constexpr int kExitStopped = 124;
// A recording (--record) stopped on a write error such as a full disk; the program ran on and
// what was written is kept.
inline constexpr int kExitRecordingFailed = 123;
// The host failed: the window or a device could not start, an output could not be written, or a
// script action was refused while running.
inline constexpr int kExitHostFailure = 125;

// How a run ended.
struct RunOutcome {
    enum class Kind : std::uint8_t { exited, run_limit, host_request };
    Kind kind = Kind::exited;
    std::uint8_t program_code = 0;  // only for `exited`
};

// The host's exit code for an outcome; a failed dump turns any outcome into kExitHostFailure.
int exit_code_for(const RunOutcome& outcome, bool outputs_written);

}  // namespace host
