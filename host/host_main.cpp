/*
 * Takes a DOS program from its command line to an exit code. host_main parses argv, prints
 * whatever text the parser left, and then goes one of three ways: it leaves with the parser's exit
 * code, renders a stored printer capture, or runs the program through run_program. A script is
 * loaded and checked before the run, so a bad one ends with kExitUsage before anything has
 * started.
 */
#include <cstdio>
#include <filesystem>
#include <string>

#include "host/exit_codes.h"
#include "host/options.h"
#include "host/png.h"
#include "host/program.h"
#include "host/runner.h"
#include "host/script.h"

namespace host {

namespace {

// The name the program goes by in messages and the window title: "TOVA", "boardtest".
std::string display_name(const char* file_name) {
    std::string stem(file_name);
    const std::size_t dot = stem.rfind('.');
    if (dot != std::string::npos) {
        stem.erase(dot);
    }
    // This one name keeps its capitals: "TOVA.EXE" gives "TOVA", while "BOARDTEST.EXE" falls
    // through to the loop and gives "boardtest".
    if (stem == "TOVA") {
        return stem;
    }
    for (char& c : stem) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return stem;
}

}  // namespace

int host_main(int argc, char** argv, const ProgramImage& image) {
    const std::string title = display_name(image.file_name);
    // argc may be 0, and then argv[0] names nothing, so the title stands in for the command.
    const std::string command =
        argc > 0 ? std::filesystem::path(argv[0]).filename().string() : title;
    ParsedCommandLine parsed = parse_command_line(argc, argv, command);
    if (!parsed.out.empty()) {
        std::fputs(parsed.out.c_str(), stdout);
    }
    if (!parsed.err.empty()) {
        std::fprintf(stderr, "%s\n", parsed.err.c_str());
    }
    // Missing options cover both --help, with code 0, and a refused command line, with kExitUsage.
    if (!parsed.options.has_value()) {
        return parsed.exit_code;
    }
    const HostOptions& options = *parsed.options;
    if (!options.render_printout_path.empty()) {
        std::string error;
        if (!write_printout_file_png(options.render_printout_path, options.printout_png_path,
                                     &error)) {
            std::fprintf(stderr, "%s: --render-printout: %s\n", command.c_str(), error.c_str());
            return kExitHostFailure;
        }
        return 0;
    }

    Script script;
    if (!options.script_path.empty()) {
        std::string error;
        std::optional<Script> loaded = load_script(options.script_path, &error);
        // The order matters: the second check dereferences the loaded script. Either failure
        // leaves its reason in the same string.
        if (!loaded.has_value() ||
            !check_script_board_commands(options, *loaded, image.file_name, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return kExitUsage;
        }
        script = std::move(*loaded);
    }
    return run_program(options, script, image, title);
}

}  // namespace host
