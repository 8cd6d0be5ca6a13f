/*
 * Turns a command line into one run of a program image and the process's exit code. The parser's
 * text is printed first, then requests that need no machine are served and return early: listing
 * the sources, or drawing a printout as a PNG. Otherwise a script, if one is named, is loaded and
 * prepared, live inputs or the browser view may switch on real time, and run_program gets the
 * result and supplies the exit code.
 */
#include <cstdio>
#include <filesystem>
#include <string>

#include "host/cli/board_words.h"
#include "host/cli/event_options.h"
#include "host/cli/options.h"
#include "host/cli/script.h"
#include "host/common/exit_codes.h"
#include "host/common/messages.h"
#include "host/outputs/output_file.h"
#include "host/outputs/png.h"
#include "host/run/program.h"
#include "host/run/runner.h"
#include "host/sources/source_listing.h"

namespace host {

namespace {

// The name the program goes by in messages and the window title: "TOVA", "boardtest".
std::string display_name(const char* file_name) {
    std::string stem(file_name);
    // Only the last dot and what follows it go: BOARDTEST.EXE becomes BOARDTEST here and boardtest
    // below, while TOVA.EXE becomes TOVA and keeps its capitals.
    const std::size_t dot = stem.rfind('.');
    if (dot != std::string::npos) {
        stem.erase(dot);
    }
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

// A live input follows the wall clock, so a headless run with one keeps to it as --realtime does;
// recordings and generators run as fast as the host allows.
void run_live_sources_in_real_time(HostOptions& options, const Script& script) {
    std::string live;
    for (const InputOption& input : options.inputs) {
        if (input.live && live.empty()) {
            live = std::to_string(input.input) + "=" + input.source;
        }
    }
    // The notice names just the first live input found, the command line's ahead of the script's.
    // A script that turns to a live source late still puts the whole run on the wall clock.
    for (const ScriptAction& action : script.actions) {
        const BoardWords& words = action.board;
        if (action.kind == ScriptAction::Kind::board &&
            words.setting.kind == machine::BoardSetting::Kind::input && words.source.live() &&
            live.empty()) {
            live = std::to_string(words.setting.input) + "=" + canonical_text(words.source);
        }
    }
    if (!live.empty() && options.headless && !options.realtime) {
        options.realtime = true;
        tell("input " + live + " is live: the headless run keeps to the wall clock");
    }
    // Someone watches it: faster than the wall clock would be a blur.
    if (options.serve && options.headless && !options.realtime) {
        // Reached only when the rule above left realtime off, so at most one of the two notices is
        // told.
        options.realtime = true;
        tell("--serve: the headless run keeps to the wall clock");
    }
}

}  // namespace

int host_main(int argc, char** argv, const ProgramImage& image) {
    const std::string title = display_name(image.file_name);
    const std::string command =
        argc > 0 ? std::filesystem::path(argv[0]).filename().string() : title;
    set_message_name(command);
    ParsedCommandLine parsed = parse_command_line(argc, argv, command);
    if (!parsed.out.empty()) {
        std::fputs(parsed.out.c_str(), stdout);
    }
    if (!parsed.err.empty()) {
        std::fprintf(stderr, "%s\n", parsed.err.c_str());
    }
    // Without options there is nothing to run, and the parser's exit code stands.
    if (!parsed.options.has_value()) {
        return parsed.exit_code;
    }
    HostOptions& options = *parsed.options;
    set_outputs_may_replace(options.force);
    if (options.list_sources) {
        std::fputs(list_sources().c_str(), stdout);
        return 0;
    }
    if (!options.render_printout_path.empty()) {
        std::string error;
        if (!write_printout_file_png(options.render_printout_path, options.printout_png_path,
                                     &error)) {
            tell("--render-printout: " + error);
            return kExitHostFailure;
        }
        return 0;
    }

    Script script;
    if (!options.script_path.empty()) {
        std::string error;
        std::optional<Script> loaded = load_script(options.script_path, &error);
        // The order matters: the preparing steps dereference the loaded script, so has_value is
        // tested first. Whichever step fails leaves its reason in the error text, and the run ends
        // as a usage error.
        if (!loaded.has_value() || !prepare_script_board_actions(options, *loaded, &error) ||
            !prepare_script_alarms(options, *loaded, &error)) {
            std::fprintf(stderr, "%s\n", usage_line(error).c_str());
            return kExitUsage;
        }
        script = std::move(*loaded);
    }
    // Has to follow the script's loading, since it searches the actions, and precede the run,
    // since it may change the options.
    run_live_sources_in_real_time(options, script);
    return run_program(options, script, image, title);
}

}  // namespace host
