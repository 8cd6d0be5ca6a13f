/*
 * Runs a fixed series of checks over the paths in HostOptions and returns at the first failure, so
 * the order of the blocks decides which message the user sees. Program directories and the capture
 * to render come before the outputs. The outputs are checked one by one and gathered into a list,
 * that list is compared in pairs, and the rules for picture and recording names come last. The
 * options are only read here.
 */
#include "host/cli/option_paths.h"

#include <climits>
#include <filesystem>
#include <utility>
#include <vector>

#include "host/outputs/output_paths.h"
#include "host/recordings/recording.h"

namespace host {

std::optional<std::string> check_paths(const HostOptions& options) {
    for (const auto& [option, dir] :
         {std::pair{"--program-dir", &options.program_dir}, std::pair{"--cwd", &options.cwd}}) {
        std::error_code ec;
        // The error_code overload reports a failed lookup as false instead of throwing, and ec
        // then tells a path that is too long from one that is not a directory.
        if (!dir->empty() && !std::filesystem::is_directory(*dir, ec)) {
            if (ec == std::errc::filename_too_long) {
                // PATH_MAX counts the terminating null byte, so the longest usable path is one
                // byte less.
                return std::string(option) + ": '" + dir->substr(0, 40) +
                       "...' is too long a path for the host (" + std::to_string(dir->size()) +
                       " bytes; at most " + std::to_string(PATH_MAX - 1) + ", " +
                       std::to_string(NAME_MAX) + " a name)";
            }
            return std::string(option) + ": '" + *dir + "' is not a directory";
        }
    }
    if (!options.render_printout_path.empty()) {
        if (options.printout_png_path.empty()) {
            return "--render-printout: --printout-png names the picture to write";
        }
        // A capture that is not there is a bad value, refused like any other.
        std::error_code ec;
        if (!std::filesystem::is_regular_file(options.render_printout_path, ec)) {
            return "--render-printout: '" + options.render_printout_path +
                   "' is not a readable file";
        }
    }
    // --printout-png names the pictures F-1.png, ...: F.png itself is written only when the
    // picture is of a capture kept from before.
    const bool printout_png_written = !options.render_printout_path.empty();
    std::vector<std::pair<std::string, std::string>> outputs;  // option, file
    for (const auto& [option, path] : {std::pair{"--screenshot", &options.screenshot_path},
                                       std::pair{"--text-dump", &options.text_dump_path},
                                       std::pair{"--state-dump", &options.state_dump_path},
                                       std::pair{"--printer", &options.printer_path},
                                       std::pair{"--printout-png", &options.printout_png_path},
                                       std::pair{"--window-shot", &options.window_shot_path}}) {
        std::string error;
        // The entry is recognised by the address of its field, so another option holding the same
        // text is not mistaken for it.
        const bool whole_name = path != &options.printout_png_path || printout_png_written;
        if (!path->empty() && !(whole_name ? check_output_name(*path, options.force, &error)
                                           : check_output_path(*path, &error))) {
            return std::string(option) + ": " + error;
        }
        // A name that only serves as the stem of numbered pictures stays out of the list: in an
        // ordinary run --screenshot F.png and --printout-png F.png do not clash, since F.png is
        // written once.
        if (!path->empty() && whole_name) {
            outputs.emplace_back(option, *path);
        }
    }
    for (const std::string& path : options.record_paths) {
        outputs.emplace_back("--record", path);
    }
    // Starting j at i + 1 compares each pair once and never an entry with itself.
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        for (std::size_t j = i + 1; j < outputs.size(); ++j) {
            if (same_output_file(outputs[i].second, outputs[j].second)) {
                const std::string& first = outputs[i].first;
                const std::string& second = outputs[j].first;
                // Only --record can add more than one entry, so equal option names mean a repeated
                // recording.
                if (first == second) {
                    return first + ": '" + outputs[j].second + "' is named twice";
                }
                return first + " and " + second + " name one file, '" + outputs[j].second + "'";
            }
        }
    }
    for (const auto& [option, path] : {std::pair{"--screenshot", &options.screenshot_path},
                                       std::pair{"--printout-png", &options.printout_png_path},
                                       std::pair{"--window-shot", &options.window_shot_path}}) {
        std::string error;
        if (!path->empty() && !check_png_name(*path, &error)) {
            return std::string(option) + ": " + error;
        }
    }
    for (const std::string& path : options.record_paths) {
        std::string error;
        if (!check_recording_path(path, options.force, &error)) {
            return "--record: " + error;
        }
    }
    return std::nullopt;
}

}  // namespace host
