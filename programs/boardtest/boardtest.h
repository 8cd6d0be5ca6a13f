// boardtest's program image: the load-time reset of its state and the entry point.
#pragma once

namespace boardtest {

void boardtest_load();
// The program's entry; ends the process through exit() and does not return.
void boardtest_main();

}  // namespace boardtest
