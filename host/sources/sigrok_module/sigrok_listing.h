// The module's part of --list-sources.
#pragma once

#include <string>

namespace host::sigrok {

// Lines of "  driver: vendor model at conn" and "    sigrok:driver#k   name", then the drivers
// that found nothing.
std::string list_devices();

}  // namespace host::sigrok
