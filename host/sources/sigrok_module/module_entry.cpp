// libtova-sigrok.so's one exported function: the table the host calls it through.
#include <libsigrok/libsigrok.h>

#include "host/sources/sigrok_interface.h"
#include "host/sources/sigrok_module/sigrok_device.h"
#include "host/sources/sigrok_module/sigrok_listing.h"

namespace {

// Both strings come from libsigrok at run time: the package version first, then the library's own
// version in brackets.
std::string library_version() {
    return std::string(sr_package_version_string_get()) + " (library " +
           sr_lib_version_string_get() + ")";
}

// Static storage, so the pointer handed out below stays valid for as long as the module is loaded.
constexpr host::sigrok::Interface kInterface{
    .version = host::sigrok::kInterfaceVersion,
    .open = &host::sigrok::open_device,
    .start = &host::sigrok::start_device,
    .close = &host::sigrok::close_device,
    .list = &host::sigrok::list_devices,
    .library_version = &library_version,
};

}  // namespace

// C linkage keeps the name unmangled for lookup by plain text, and default visibility exports it
// even when the rest is built hidden.
extern "C" __attribute__((visibility("default"))) const host::sigrok::Interface*
tova_sigrok_interface() {
    return &kInterface;
}
