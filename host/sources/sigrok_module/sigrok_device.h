// The module's side of an instrument: open, start and close (sigrok_interface.h).
#pragma once

#include "host/sources/sigrok_interface.h"

namespace host::sigrok {

Device* open_device(const DeviceRequest& request, double* rate_hz, std::string* error);
bool start_device(Device* device, const DeviceSink& sink, std::string* error);
void close_device(Device* device);

}  // namespace host::sigrok
