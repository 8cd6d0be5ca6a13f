/*
 * Turns a DOS path into a drive letter and a list of upper-case names, and tells device names from
 * file names. split_path does this on the text alone, passing each part through is_valid_name and
 * upper, and never asks the host whether anything exists. device_named expects a name already in
 * upper case, such as the last one split_path returns. A result is usable only when its error is
 * 0, and it then holds at least one name.
 */
#include "machine/dos/dos_names.h"

#include <algorithm>
#include <cstring>

namespace machine::dos_names {

namespace {

constexpr std::uint16_t kPathNotFound = 3;

}  // namespace

// Changes a to z only, whatever the locale, so bytes from 0x80 up stay as they are.
char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string upper(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), [](char c) { return upper(c); });
    return result;
}

bool is_valid_name(const std::string& name) {
    // The split is at the first dot, so in A.B.C the extension is "B.C" and its dot gets the name
    // refused, while "A." passes with an empty extension.
    const std::size_t dot = name.find('.');
    const std::string base = name.substr(0, dot);
    const std::string ext = dot == std::string::npos ? std::string{} : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3 || ext.find('.') != std::string::npos) {
        return false;
    }
    for (char c : name) {
        // Plain char may be signed; without the cast, bytes from 0x80 up could be negative and
        // fail the test against 0x20.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || std::strchr("\"/\\[]:|<>+=;,*?", c) != nullptr) {
            return false;
        }
    }
    return true;
}

Device device_named(const std::string& upper_name) {
    // Only the part before the dot counts, so CON.TXT is the console.
    const std::string base = upper_name.substr(0, upper_name.find('.'));
    if (base == "CON") {
        return Device::console;
    }
    if (base == "NUL") {
        return Device::null;
    }
    // CLOCK$ is the clock device's name; a plain CLOCK is an ordinary file.
    static constexpr const char* kOthers[] = {"AUX",  "PRN",  "CLOCK$", "COM1", "COM2",
                                              "COM3", "COM4", "LPT1",   "LPT2", "LPT3"};
    for (const char* other : kOthers) {
        if (base == other) {
            return Device::not_present;
        }
    }
    return Device::none;
}

SplitPath split_path(const char* dos_path, char current_drive) {
    SplitPath result;
    result.drive = current_drive;
    if (dos_path == nullptr) {
        result.error = kPathNotFound;
        return result;
    }
    std::string_view path = dos_path;
    if (path.size() >= 2 && path[1] == ':') {
        result.drive = upper(path[0]);
        path.remove_prefix(2);
    }
    if (!path.empty() && path.front() == '\\') {
        path.remove_prefix(1);
    }
    for (;;) {
        const std::size_t end = path.find('\\');
        const std::string name(path.substr(0, end));
        // The dot names are handled before is_valid_name, which would refuse them for their empty
        // base. For \DIR\..\A.TXT the list goes DIR, empty, A.TXT.
        if (name == "..") {
            if (result.names.empty()) {
                result.error = kPathNotFound;  // above the root
                return result;
            }
            result.names.pop_back();
        } else if (name != ".") {
            // A doubled or trailing backslash gives an empty name, which is refused here.
            if (!is_valid_name(name)) {
                result.error = kPathNotFound;
                return result;
            }
            result.names.push_back(upper(name));
        }
        if (end == std::string_view::npos) {
            break;
        }
        path.remove_prefix(end + 1);
    }
    // A path such as \DIR\.. parses but ends at the root, which names no file.
    if (result.names.empty()) {
        result.error = kPathNotFound;
    }
    return result;
}

}  // namespace machine::dos_names
