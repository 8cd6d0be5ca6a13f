/*
 * Translates the host's options into the configuration a machine is built from: clocks and
 * graphics, the A/D board with its inputs, the DOS directories and command tail, and the printer.
 * Optional values replace the configuration's defaults only when given.
 */
#include "host/run/machine_config.h"

#include <filesystem>

#include "host/run/program_directory.h"

namespace host {

machine::MachineConfig make_machine_config(const HostOptions& options,
                                           const std::string& program_file) {
    machine::MachineConfig config;
    config.timer_clock_1_9968mhz = options.timer_clock_1_9968mhz;
    config.grcg_present = options.grcg;
    config.gdc_5mhz = options.gdc_5mhz;

    if (!options.board_fitted) {
        // An empty board means none is fitted; the address, conversion time and inputs in the
        // options then have no effect.
        config.board.reset();
    } else {
        machine::AdDaBoardConfig& board = *config.board;
        if (options.board_address.has_value()) {
            board.base_address = *options.board_address;
        }
        if (options.conversion_time.has_value()) {
            board.conversion_time = *options.conversion_time;
        }
        for (const InputOption& input : options.inputs) {
            // The input's number is the index itself, so it must be in range by now. If a number
            // occurs twice, the later entry wins.
            board.inputs[static_cast<std::size_t>(input.input)] = input.opened;
        }
    }

    // With an error code, a current directory that cannot be read gives an empty path instead of
    // an exception.
    std::error_code ec;
    const std::filesystem::path cwd = options.cwd.empty() ? std::filesystem::current_path(ec)
                                                          : std::filesystem::path(options.cwd);
    config.dos.program_dir = options.program_dir.empty()
                                 ? default_program_directory()
                                 : std::filesystem::path(options.program_dir);
    config.dos.cwd = cwd;
    config.dos.program_name = program_file;
    config.dos.command_tail = options.command_tail;

    // The printer's file is the run's own (host/outputs/printer_capture.h).
    config.printer.attached = !options.no_printer;
    return config;
}

}  // namespace host
