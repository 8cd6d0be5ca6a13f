// TOVA's program image: the load-time reset of every subsystem's state and the entry point.
#pragma once

namespace tova {

// Every subsystem's state as at program load (what MS-DOS loading the program image gives).
void tova_load();
// The program's entry; ends the process through MS-DOS and does not return.
void tova_main();

}  // namespace tova
