// A sigrok session's "metadata" member: a key file as glib writes it, "[group]" lines and
// "key=value" lines, '#' comments and blank lines between them. Read here rather than with glib's
// GKeyFile, so that the replay of a session needs none of glib's libraries.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace host {

struct KeyFileGroup {
    std::string name;
    // In the order of their first line; a key written again takes the later value.
    std::vector<std::pair<std::string, std::string>> entries;

    // The value of `key`, or nullopt.
    [[nodiscard]] std::optional<std::string_view> value(std::string_view key) const;
};

// The groups in their order, one of each name (a repeated group adds to the first); nullopt with
// why when a line is none of the above or a key comes before any group.
std::optional<std::vector<KeyFileGroup>> read_key_file(std::string_view text, std::string* why);

}  // namespace host
