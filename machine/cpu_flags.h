// What devices may observe of the CPU: its interrupt flag (IF), which the machine owns.
#pragma once

namespace machine {

struct CpuFlags {
    bool interrupt = true;
};

}  // namespace machine
