// One machine for a fuzz target's whole run, bound as the current machine, with its program
// directory in a fresh temporary folder: building a machine per input would cost more than the
// input's own work.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "machine/machine.h"

namespace fuzz {

struct FuzzMachine {
    FuzzMachine() {
        char folder[] = "/tmp/pc98-fuzz-XXXXXX";
        if (::mkdtemp(folder) == nullptr) {
            std::abort();
        }
        program_dir = folder;
        machine::MachineConfig config;
        config.board.reset();
        config.printer.attached = false;
        config.dos.program_dir = program_dir;
        config.dos.cwd = program_dir;
        dos_config = config.dos;
        machine = std::make_unique<machine::Machine>(config);
        bind = std::make_unique<machine::CurrentMachine>(*machine);
    }
    ~FuzzMachine() {
        std::error_code ec;
        std::filesystem::remove_all(program_dir, ec);
    }
    // A fresh process: handles closed, faults off, the PSP and environment rebuilt.
    void new_process() { machine->dos().attach(*machine, dos_config); }

    std::filesystem::path program_dir;
    machine::DosConfig dos_config;
    std::unique_ptr<machine::Machine> machine;
    std::unique_ptr<machine::CurrentMachine> bind;
};

inline FuzzMachine& fuzz_machine() {
    static FuzzMachine instance;
    return instance;
}

}  // namespace fuzz
