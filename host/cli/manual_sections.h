// The parts of the manual page that tell one program from the other: the files it reads and
// writes, the environment that places them, and examples to start from.
#pragma once

#include "host/cli/manual_document.h"

namespace host {

// ENVIRONMENT and FILES.
void add_environment_and_files(ManualDocument& page, bool board_test);

void add_examples(ManualSection& section, bool board_test);

}  // namespace host
