/*
 * Hands the boardtest program's file name, load function and main function to host_main.
 */
#include "boardtest/boardtest.h"
#include "host/run/program.h"

int main(int argc, char** argv) {
    const host::ProgramImage image{"BOARDTEST.EXE", boardtest::boardtest_load,
                                   boardtest::boardtest_main};
    return host::host_main(argc, argv, image);
}
