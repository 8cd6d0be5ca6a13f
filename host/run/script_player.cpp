/*
 * Plays a script through one scheduler event that rearms itself: the constructor sets it for the
 * first action, and each firing performs what is due and sets it for the next. Action times are
 * offsets from the machine time at construction. A file or board action that fails is noted in the
 * shared OutputStatus, and the script carries on.
 */
#include "host/run/script_player.h"

#include <string>

#include "host/cli/board_words.h"
#include "host/common/machine_adapter.h"
#include "host/outputs/dumps.h"
#include "host/outputs/png.h"

namespace host {

ScriptPlayer::ScriptPlayer(machine::Machine& machine, const Script& script, OutputStatus& outputs)
    : machine_(machine), script_(script), outputs_(outputs) {
    // Without actions no event is made; front() below needs at least one.
    if (script_.actions.empty()) {
        return;
    }
    event_ = machine_.scheduler().add_event(
        "script", [this](machine::MachineTime deadline) { run_due(deadline); });
    machine_.scheduler().schedule(event_, start_ + script_.actions.front().at);
}

void ScriptPlayer::run_due(machine::MachineTime deadline) {
    // Actions with no wait between them share a time and run in one firing, in script order. With
    // actions at 0, 0 and 120 ms, the first firing performs two and sets the event for 120 ms.
    while (next_ < script_.actions.size() && start_ + script_.actions[next_].at <= deadline) {
        perform(script_.actions[next_]);
        ++next_;
    }
    if (next_ < script_.actions.size()) {
        machine_.scheduler().schedule(event_, start_ + script_.actions[next_].at);
    }
}

void ScriptPlayer::perform(const ScriptAction& action) {
    std::string error;
    const std::string where = "script:" + std::to_string(action.line) + ": ";
    switch (action.kind) {
        case ScriptAction::Kind::key:
            press(machine_, action.key);
            break;
        case ScriptAction::Kind::type:
            for (const char c : action.argument) {
                press_byte(machine_, static_cast<std::uint8_t>(c));
            }
            break;
        case ScriptAction::Kind::screenshot:
            if (!write_screenshot(machine_, action.argument, &error)) {
                outputs_.failed(where + error);
            }
            break;
        case ScriptAction::Kind::text:
            if (!write_text_dump(machine_, action.argument, &error)) {
                outputs_.failed(where + error);
            }
            break;
        case ScriptAction::Kind::state:
            // The program is still running, so there is no outcome to put in the dump.
            if (!write_state_dump(machine_, std::nullopt, action.argument, &error)) {
                outputs_.failed(where + error);
            }
            break;
        case ScriptAction::Kind::board: {
            const std::string refused = apply_to_board(machine_, action.board);
            if (!refused.empty()) {
                outputs_.failed(where + refused);
            }
            break;
        }
        case ScriptAction::Kind::dos:
            apply_dos_fault(machine_.dos(), action.dos_fault);
            break;
        case ScriptAction::Kind::quit:
            machine_.request_stop();
            break;
    }
}

}  // namespace host
