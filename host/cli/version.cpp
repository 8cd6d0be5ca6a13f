/*
 * Builds the `--version` text, the program's own line and then one line for each library.
 * Libraries are asked for their version at run time or give it through header macros; libsndfile
 * and libsigrok may be unavailable, and then the reason stands in parentheses in place of the
 * version.
 */
#include "host/cli/version.h"

#include <SDL.h>
#include <png.h>

#include <CLI/Version.hpp>
#include <nlohmann/json.hpp>

#include <cstdio>

#include "host/common/sndfile_calls.h"
#include "host/sources/sigrok_support.h"

namespace host {

namespace {

// The library loaded at run time can differ from the headers compiled against, so both versions
// are shown.
std::string sdl_versions() {
    SDL_version linked{};
    SDL_GetVersion(&linked);
    SDL_version built{};
    SDL_VERSION(&built);
    char text[64];
    std::snprintf(text, sizeof text, "%u.%u.%u (built with %u.%u.%u)", linked.major, linked.minor,
                  linked.patch, built.major, built.minor, built.patch);
    return text;
}

std::string line(std::string_view library, const std::string& version) {
    std::string text = "  ";
    text += library;
    // Pads names to a 14-character column: "SDL2" gets 10 blanks, "nlohmann-json" one. The cap at
    // 13 keeps the unsigned subtraction from wrapping and leaves at least one blank after a longer
    // name.
    text.append(14 - std::min<std::size_t>(library.size(), 13), ' ');
    return text + version + "\n";
}

}  // namespace

std::string version_text(std::string_view program_name) {
    std::string text = std::string(program_name) + " " + PC98_VERSION + "\n";
    text += line("SDL2", sdl_versions());
    text += line("libpng", png_get_libpng_ver(nullptr));
    std::string why;
    const SndfileCalls* sndfile_library = sndfile_calls(&why);
    // "libsndfile-1.2.0"
    std::string sndfile =
        sndfile_library != nullptr ? sndfile_library->version_string() : "(" + why + ")";
    // Drops the 11 characters of the name already shown in the column; a parenthesised reason does
    // not match.
    if (sndfile.starts_with("libsndfile-")) {
        sndfile.erase(0, 11);
    }
    text += line("libsndfile", sndfile);
    const sigrok::Interface* sigrok = sigrok_support(&why);
    text += line("libsigrok", sigrok != nullptr ? sigrok->library_version() : "(" + why + ")");
    text += line("CLI11", CLI11_VERSION);
    text += line("nlohmann-json", std::to_string(NLOHMANN_JSON_VERSION_MAJOR) + "." +
                                      std::to_string(NLOHMANN_JSON_VERSION_MINOR) + "." +
                                      std::to_string(NLOHMANN_JSON_VERSION_PATCH));
    return text;
}

}  // namespace host
