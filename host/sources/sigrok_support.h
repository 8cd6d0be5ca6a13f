// The sigrok support, a module of its own (libtova-sigrok.so) linked against libsigrok, opened the
// first time a run reaches an instrument, lists them or asks libsigrok's version: the runs that do
// not never load libsigrok and its libraries.
#pragma once

#include <string>

#include "host/sources/sigrok_interface.h"

namespace host {

// The module's table, opened once; nullptr with "the sigrok support (PATH) cannot be loaded: WHY"
// in `error`.
const sigrok::Interface* sigrok_support(std::string* error);

}  // namespace host
