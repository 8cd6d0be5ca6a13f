// --list-sources: what could feed an input here.
#pragma once

#include <string>

namespace host {

// The drivers libsigrok has, the devices they find and their analog channels, and the sound
// card's capture devices, as source words.
std::string list_sources();

}  // namespace host
