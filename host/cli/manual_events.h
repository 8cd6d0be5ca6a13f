// The manual's section on alarms, marks and the event log: the alarm word, the log's lines and
// the environment of the program --on-alarm runs.
#pragma once

#include <span>
#include <string_view>

#include "host/cli/manual_page.h"

namespace host {

struct ManualSection {
    std::string_view title;
    std::span<const std::string_view> paragraphs;  // before the forms
    std::span<const ManualForm> forms;
};

ManualSection events_section();

}  // namespace host
