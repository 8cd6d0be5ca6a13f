// The host options as one table: their names, the word their value is written as and a line of
// help. The command line binds its options from it and `--help` lists it in this order.
#pragma once

#include <span>
#include <string_view>

namespace host {

struct HostOptionEntry {
    std::string_view name;        // "--run-for"
    std::string_view value_name;  // "DURATION"; empty for a flag
    std::string_view help;        // one line
};

std::span<const HostOptionEntry> host_option_table();

// The entry named `name`; every option the parser binds has one.
const HostOptionEntry& host_option(std::string_view name);

}  // namespace host
