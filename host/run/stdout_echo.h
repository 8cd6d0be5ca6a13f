// The program's standard output echoed to the host's as the run goes, CP932 decoded to UTF-8.
#pragma once

#include <cstddef>

#include "host/common/cp932.h"
#include "machine/machine.h"

namespace host {

class StdoutEcho {
  public:
    // Echoes what the program wrote since the last call.
    void pump(machine::Machine& machine);
    // The rest, and what the decoder holds of a character cut at the end.
    void finish(machine::Machine& machine);

  private:
    std::size_t echoed_ = 0;
    Cp932Decoder decoder_;
};

}  // namespace host
