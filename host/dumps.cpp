/*
 * Writes what a machine shows and holds to files the user names: the screen as PNG, its text, or
 * its state as JSON. Each writer builds its whole content first and then passes it to the file
 * routine, whose result and error text go back to the caller. The state dump adds the run's
 * outcome to the machine's own state.
 */
#include "host/dumps.h"

#include <memory>

#include "host/machine_adapter.h"
#include "host/output_file.h"
#include "host/png.h"
#include "machine/graphics/compose.h"

namespace host {

bool write_screenshot(const machine::Machine& machine, const std::string& path,
                      std::string* error) {
    // The frame is put on the heap, which keeps its pixels off the stack.
    auto frame = std::make_unique<machine::Frame>();
    machine::compose_frame(machine, *frame);
    return write_png(path, *frame, error);
}

bool write_text_dump(const machine::Machine& machine, const std::string& path, std::string* error) {
    return write_output_file(path, text_dump(machine), OutputName::named_by_user, error);
}

nlohmann::json state_with_exit(const machine::Machine& machine,
                               const std::optional<RunOutcome>& outcome) {
    nlohmann::json state = machine.state();
    nlohmann::json exit = nlohmann::json::object();
    if (!outcome.has_value()) {
        exit["status"] = "running";
    } else if (outcome->kind == RunOutcome::Kind::exited) {
        // An exited run reports the program's own code; a stopped one has none, so it gets
        // kExitStopped and a reason. A running one has a status and no code.
        exit["status"] = "exited";
        exit["code"] = outcome->program_code;
    } else {
        exit["status"] = "stopped";
        exit["reason"] =
            outcome->kind == RunOutcome::Kind::run_limit ? "run_limit" : "host_request";
        exit["code"] = kExitStopped;
    }
    state["exit"] = exit;
    return state;
}

bool write_state_dump(const machine::Machine& machine, const std::optional<RunOutcome>& outcome,
                      const std::string& path, std::string* error) {
    return write_output_file(path, state_with_exit(machine, outcome).dump(2) + "\n",
                             OutputName::named_by_user, error);
}

}  // namespace host
