// The DOS model's faults: critical errors through INT 24h, and the end of the process after a
// chosen number of file calls.
#include <string>

#include "machine/dos/dos.h"
#include "machine/machine.h"

namespace machine {

namespace {

bool writes(Dos::FileCall call) {
    return call == Dos::FileCall::create || call == Dos::FileCall::write ||
           call == Dos::FileCall::remove || call == Dos::FileCall::rename;
}

}  // namespace

const char* Dos::call_name(FileCall call) {
    // In the order of FileCall; DOS calls function 41h "delete".
    static constexpr const char* kNames[] = {"create", "open",   "close", "read",
                                             "write",  "delete", "rename"};
    return kNames[static_cast<std::size_t>(call)];
}

std::uint16_t Dos::critical_error_check(FileCall call, const char* path) {
    if (!pending_critical_.has_value() ||
        (pending_critical_->at.has_value() && *pending_critical_->at != call)) {
        return 0;
    }
    const bool writing = writes(call);
    const CriticalError error = pending_critical_->error;
    pending_critical_.reset();
    ++critical_errors_;
    // AH: bit 0 write, bits 1-2 the data area, bits 3 and 4 fail and retry allowed (ignore not).
    error_info_.ah = static_cast<std::uint8_t>((writing ? 0x01 : 0x00) | 0x06 | 0x08 | 0x10);
    const char drive = path != nullptr && path[0] != '\0' && path[1] == ':'
                           ? dos_names::upper(path[0])
                           : current_drive_;
    error_info_.drive = static_cast<std::uint8_t>(drive - 'A');
    error_info_.di = static_cast<std::uint16_t>(error);

    platform::CriticalErrorAction action = platform::CriticalErrorAction::abort;
    answer_ = platform::CriticalErrorAction::abort;
    if (machine_->call_program_handler(machine_->vector(0x24))) {
        action = answer_;
    } else {
        // MS-DOS's own handler: the prompt, and the abort that an unattended machine ends with.
        const char* what = error == CriticalError::not_ready ? "Not ready" : "Write protect";
        const std::string prompt = std::string("\r\n") + what + " error " +
                                   (writing ? "writing" : "reading") + " drive " +
                                   std::string(1, drive) + "\r\nAbort, Retry, Fail?A\r\n";
        for (char c : prompt) {
            console_byte(static_cast<std::uint8_t>(c));
        }
    }
    switch (action) {
        case platform::CriticalErrorAction::retry:
            return 0;  // the fault was for one call only: the retry goes through
        case platform::CriticalErrorAction::abort:
            termination_ = Termination::critical_error_abort;
            end_process();
            throw ProcessExit{0};
        case platform::CriticalErrorAction::ignore:  // not allowed here: MS-DOS takes it as fail
        case platform::CriticalErrorAction::fail:
            break;
    }
    return kFailOnInt24;
}

platform::DosResult Dos::counted(platform::DosResult result) {
    if (!calls_left_.has_value()) {
        return result;
    }
    if (*calls_left_ > 1) {
        --*calls_left_;
        return result;
    }
    // A kill: the host system closes the files; nothing of the program runs any more.
    calls_left_.reset();
    termination_ = Termination::killed;
    end_process();
    throw ProcessExit{kKilledExitCode};
}

void Dos::refuse(const std::string& why) const {
    for (const std::string& known : refusals_) {
        if (known == why) {
            return;
        }
    }
    refusals_.push_back(why);
    if (refusal_sink_) {
        refusal_sink_(why);
    }
}

}  // namespace machine
