/*
 * Puts the program's name before a message, and writes it to stderr or returns it; the name is
 * shared state that set_message_name replaces without a lock.
 */
#include "host/common/messages.h"

#include <cstdio>

namespace host {

namespace {

std::string& name_storage() {
    static std::string name;
    return name;
}

std::string with_name(std::string_view line) {
    const std::string& name = name_storage();
    std::string text;
    text.reserve(name.size() + 2 + line.size() + 1);
    if (!name.empty()) {
        text.append(name).append(": ");
    }
    text.append(line);
    return text;
}

}  // namespace

void set_message_name(std::string_view name) {
    name_storage() = std::string(name);
}

const std::string& message_name() {
    return name_storage();
}

void tell(std::string_view line) {
    // The line and its end are joined first and go out in one fwrite, so that lines from several
    // threads do not mix midway.
    const std::string text = with_name(line) + '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

std::string usage_line(std::string_view message) {
    return with_name(message) + " (see --help)";
}

}  // namespace host
