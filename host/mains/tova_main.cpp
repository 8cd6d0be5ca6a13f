/*
 * Hands TOVA's file name and two entry functions to host_main.
 */
#include "host/run/program.h"
#include "recorder/tova.h"

int main(int argc, char** argv) {
    const host::ProgramImage image{"TOVA.EXE", tova::tova_load, tova::tova_main};
    return host::host_main(argc, argv, image);
}
