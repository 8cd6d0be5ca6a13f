// DOS's side of a file name: drive letters, 8.3 names, the device names, and a path split into
// the names below a drive's root.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace machine::dos_names {

char upper(char c);
std::string upper(std::string_view text);

// One name of an 8.3 path: 1 to 8 characters, optionally a dot and up to 3 more, none of them
// one that MS-DOS forbids. Bytes from 0x80 up (Shift-JIS) are allowed.
bool is_valid_name(const std::string& name);

// The devices a file name can stand for, in any directory and with any extension.
enum class Device : std::uint8_t {
    none,
    console,      // CON
    null,         // NUL: reads nothing, takes every byte
    not_present,  // AUX, PRN, COM1..4, LPT1..3, CLOCK$: not behind this machine's file calls
};
Device device_named(const std::string& upper_name);

struct SplitPath {
    char drive = 'A';
    std::vector<std::string> names;  // upper case, "." and ".." taken
    std::uint16_t error = 0;         // 3 (path not found) when the path is refused
};
// Splits "X:\DIR\NAME.EXT", "X:NAME", "\DIR\NAME" or "NAME"; every drive's current directory is
// its root. ".." above the root, an empty last name and invalid names are refused.
SplitPath split_path(const char* dos_path, char current_drive);

}  // namespace machine::dos_names
