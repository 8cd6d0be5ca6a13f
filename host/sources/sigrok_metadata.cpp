/*
 * Reads key-file text, groups of KEY=VALUE lines, in one pass that stops at the first line it
 * cannot place and names it by number. Each entry goes to the group opened last; repeated groups
 * are merged and a repeated key takes its latest value, so a lookup by key has one answer.
 */
#include "host/sources/sigrok_metadata.h"

#include <algorithm>

namespace host {

namespace {

std::string_view trimmed(std::string_view text) {
    // The carriage return counts as blank, so lines ending in CR LF read the same.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

std::optional<std::string_view> KeyFileGroup::value(std::string_view key) const {
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [key](const auto& entry) { return entry.first == key; });
    return found == entries.end() ? std::nullopt : std::optional<std::string_view>{found->second};
}

std::optional<std::vector<KeyFileGroup>> read_key_file(std::string_view text, std::string* why) {
    std::vector<KeyFileGroup> groups;
    KeyFileGroup* current = nullptr;
    std::size_t number = 0;
    while (!text.empty()) {
        // Without a further line end, find gives npos and the minimum makes the rest of the text
        // the last line.
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = trimmed(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
        ++number;
        if (line.empty() || line.front() == '#') {
            continue;
        }
        const std::string where = "line " + std::to_string(number) + " of its metadata";
        if (line.front() == '[') {
            // Three characters is the shortest group, "[a]"; "[]" is refused.
            if (line.back() != ']' || line.size() < 3) {
                *why = where + " is no [group]";
                return std::nullopt;
            }
            const std::string_view name = line.substr(1, line.size() - 2);
            const auto same = std::find_if(groups.begin(), groups.end(),
                                           [name](const auto& g) { return g.name == name; });
            // Adding a group may move the others in memory, but `current` is set anew in the same
            // step, so it never points at an old place.
            current = same != groups.end()
                          ? &*same
                          : &groups.emplace_back(KeyFileGroup{std::string(name), {}});
            continue;
        }
        // The first equals sign splits the line: "a=b=c" gives key "a" and value "b=c". An empty
        // value is allowed, an empty key is not.
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos || trimmed(line.substr(0, equals)).empty()) {
            *why = where + " is no KEY=VALUE, [group] or comment";
            return std::nullopt;
        }
        if (current == nullptr) {
            *why = where + " comes before any [group]";
            return std::nullopt;
        }
        const std::string_view key = trimmed(line.substr(0, equals));
        const std::string_view value = trimmed(line.substr(equals + 1));
        auto& entries = current->entries;
        const auto same = std::find_if(entries.begin(), entries.end(),
                                       [key](const auto& entry) { return entry.first == key; });
        // The later value replaces the earlier one, at the first entry's place.
        if (same != entries.end()) {
            same->second = value;
        } else {
            entries.emplace_back(std::string(key), std::string(value));
        }
    }
    return groups;
}

}  // namespace host
