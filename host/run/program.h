// A program image the host can start: its DOS file name, its load-time reset and its entry.
#pragma once

namespace host {

struct ProgramImage {
    const char* file_name;  // "TOVA.EXE", "BOARDTEST.EXE"
    void (*load)();         // every subsystem's state as at program load
    void (*entry)();        // ends by throwing machine::ProcessExit; a return means exit code 0
};

// Parses the host command line, builds the machine, runs the program and writes the dumps.
// Returns the host process's exit code (see exit_codes.h).
int host_main(int argc, char** argv, const ProgramImage& image);

}  // namespace host
