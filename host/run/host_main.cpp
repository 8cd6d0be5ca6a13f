#include <cstdio>
#include <filesystem>
#include <string>

#include "host/cli/board_words.h"
#include "host/cli/options.h"
#include "host/cli/script.h"
#include "host/common/exit_codes.h"
#include "host/outputs/png.h"
#include "host/run/program.h"
#include "host/run/runner.h"
#include "host/sources/live_sources.h"

namespace host {

namespace {

// The name the program goes by in messages and the window title: "TOVA", "boardtest".
std::string display_name(const char* file_name) {
    std::string stem(file_name);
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
void run_live_sources_in_real_time(HostOptions& options, const Script& script,
                                   const std::string& command) {
    std::string live;
    for (const InputOption& input : options.inputs) {
        if (input.live && live.empty()) {
            live = std::to_string(input.input) + "=" + input.source;
        }
    }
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
        std::fprintf(stderr, "%s: input %s is live: the headless run keeps to the wall clock\n",
                     command.c_str(), live.c_str());
    }
    // Someone watches it: faster than the wall clock would be a blur.
    if (options.serve && options.headless && !options.realtime) {
        options.realtime = true;
        std::fprintf(stderr, "%s: --serve: the headless run keeps to the wall clock\n",
                     command.c_str());
    }
}

}  // namespace

int host_main(int argc, char** argv, const ProgramImage& image) {
    const std::string title = display_name(image.file_name);
    const std::string command =
        argc > 0 ? std::filesystem::path(argv[0]).filename().string() : title;
    ParsedCommandLine parsed = parse_command_line(argc, argv, command);
    if (!parsed.out.empty()) {
        std::fputs(parsed.out.c_str(), stdout);
    }
    if (!parsed.err.empty()) {
        std::fprintf(stderr, "%s\n", parsed.err.c_str());
    }
    if (!parsed.options.has_value()) {
        return parsed.exit_code;
    }
    HostOptions& options = *parsed.options;
    if (options.list_sources) {
        std::fputs(list_sources().c_str(), stdout);
        return 0;
    }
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
        if (!loaded.has_value() || !prepare_script_board_actions(options, *loaded, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return kExitUsage;
        }
        script = std::move(*loaded);
    }
    run_live_sources_in_real_time(options, script, command);
    return run_program(options, script, image, title);
}

}  // namespace host
