/*
 * Turns the machine's present condition into files: the composed screen as a PNG, the text dump,
 * and the state as indented JSON. The functions take the machine by const reference and keep
 * nothing between calls, so they depend on no order. Those given a path report failure through the
 * return value and `error`, while the timed screenshot makes its own name and tells the result
 * itself. The state dump writes what state_with_exit builds, which can also be had without a file.
 */
#include "host/outputs/dumps.h"

#include <cstdint>
#include <cstdio>
#include <memory>

#include "host/common/input_description.h"
#include "host/common/input_scale.h"
#include "host/common/machine_adapter.h"
#include "host/common/messages.h"
#include "host/outputs/output_file.h"
#include "host/outputs/png.h"
#include "machine/graphics/compose.h"

namespace host {

bool write_screenshot(const machine::Machine& machine, const std::string& path,
                      std::string* error) {
    auto frame = std::make_unique<machine::Frame>();
    machine::compose_frame(machine, *frame);
    return write_png(path, *frame, error);
}

void write_timed_screenshot(const machine::Machine& machine, const std::string& program_name) {
    // Whole milliseconds, split below into seconds and a zero-padded rest: at 12045 ms a program
    // `F` yields `F-12.045s.png`.
    const std::int64_t ms = machine.now().time_since_epoch() / machine::milliseconds(1);
    char name[96];
    std::snprintf(name, sizeof name, "%s-%lld.%03llds.png", program_name.c_str(),
                  static_cast<long long>(ms / 1000), static_cast<long long>(ms % 1000));
    auto frame = std::make_unique<machine::Frame>();
    machine::compose_frame(machine, *frame);
    std::string error;
    // Since a derived name replaces nothing, a second screenshot within the same machine
    // millisecond is refused and the reason told.
    if (write_png(name, *frame, &error, OutputName::chosen_by_host)) {
        tell(std::string("screenshot: ") + name);
    } else {
        tell("screenshot: " + error);
    }
}

bool write_text_dump(const machine::Machine& machine, const std::string& path, std::string* error) {
    return write_output_file(path, text_dump(machine), OutputName::named_by_user, error);
}

nlohmann::json state_with_exit(const machine::Machine& machine,
                               const std::optional<RunOutcome>& outcome) {
    nlohmann::json state = machine.state();
    nlohmann::json exit = nlohmann::json::object();
    // No outcome means the run still goes on; `code` is then absent, so a reader must look at
    // `status` first.
    if (!outcome.has_value()) {
        exit["status"] = "running";
    } else if (outcome->kind == RunOutcome::Kind::exited) {
        exit["status"] = "exited";
        exit["code"] = outcome->program_code;
    } else {
        exit["status"] = "stopped";
        exit["reason"] =
            outcome->kind == RunOutcome::Kind::run_limit ? "run_limit" : "host_request";
        // Both stop reasons share this code, so only `reason` tells them apart.
        exit["code"] = kExitStopped;
    }
    state["exit"] = exit;
    if (const machine::AdDaBoard* board = machine.board()) {
        // What each input measures, as the panel shows it: the last code in the input's unit.
        nlohmann::json measured = nlohmann::json::array();
        // `n` indexes the configured inputs and the board's readings alike. It is written from
        // zero as `input` but from one in `pen`: input 0 is `ch1`.
        for (std::size_t n = 0; n < board->config().inputs.size(); ++n) {
            const InputDescription d = describe_input(board->config().inputs[n].text);
            const std::uint8_t code = board->readings(n).last;
            const ValueSpan quantity = d.quantity();
            measured.push_back({{"pen", "ch" + std::to_string(n + 1)},
                                {"input", n},
                                {"name", d.name},
                                {"unit", d.quantity_unit()},
                                {"scale", {quantity.low, quantity.high}},
                                {"code", code},
                                {"volts", kBoardScale.volts(code)},
                                {"value", value_of_code(d, code)}});
        }
        state["board"]["measured"] = measured;
    }
    return state;
}

bool write_state_dump(const machine::Machine& machine, const std::optional<RunOutcome>& outcome,
                      const std::string& path, std::string* error) {
    return write_output_file(path, state_with_exit(machine, outcome).dump(2) + "\n",
                             OutputName::named_by_user, error);
}

}  // namespace host
