// The manual's section on alarms, marks and the event log: the alarm word, the log's lines and
// the environment of the program --on-alarm runs.
#pragma once

#include "host/cli/manual_document.h"

namespace host {

void add_events(ManualSection& section);

}  // namespace host
