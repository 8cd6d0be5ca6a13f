// Placeholder entry until the recorder's start-up and main loop land.
#include "recorder/tova.h"

namespace tova {

void tova_load() {}
void tova_main() {}

}  // namespace tova
