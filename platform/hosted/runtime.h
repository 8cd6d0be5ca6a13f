// Start-of-run reset of the program-side C runtime in the hosted build (the atexit table), so that
// every run begins as a freshly loaded program.
#pragma once

namespace platform::hosted {

void reset_runtime();

}  // namespace platform::hosted
