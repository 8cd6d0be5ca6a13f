#include "host/dumps.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>

#include "host/machine_adapter.h"
#include "host/png.h"
#include "machine/graphics/compose.h"

namespace host {

namespace {

bool write_file(const std::string& path, const std::string& content, std::string* error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) {
        out << content;
        out.close();
    }
    if (!out) {
        *error = "cannot write '" + path + "': " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace

bool write_screenshot(const machine::Machine& machine, const std::string& path,
                      std::string* error) {
    auto frame = std::make_unique<machine::Frame>();
    machine::compose_frame(machine, *frame);
    return write_png(path, *frame, error);
}

bool write_text_dump(const machine::Machine& machine, const std::string& path, std::string* error) {
    return write_file(path, text_dump(machine), error);
}

nlohmann::json state_with_exit(const machine::Machine& machine,
                               const std::optional<RunOutcome>& outcome) {
    nlohmann::json state = machine.state();
    nlohmann::json exit = nlohmann::json::object();
    if (!outcome.has_value()) {
        exit["status"] = "running";
    } else if (outcome->kind == RunOutcome::Kind::exited) {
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
    return write_file(path, state_with_exit(machine, outcome).dump(2) + "\n", error);
}

}  // namespace host
