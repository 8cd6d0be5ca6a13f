// Placeholder entry until the board tester lands.
#include "boardtest/boardtest.h"

namespace boardtest {

void boardtest_load() {}
void boardtest_main() {}

}  // namespace boardtest
