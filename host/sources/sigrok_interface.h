// What the host asks of its sigrok support (libtova-sigrok.so, opened on first use, see
// sigrok_support.h): one table of functions, so that libsigrok and its libraries are loaded only by
// the runs that reach an instrument or list them. The module and the host are built together, so
// the table carries C++ types; its version guards against a module of another build.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace host::sigrok {

inline constexpr int kInterfaceVersion = 1;

// A device to open: the driver, its analog channel and the KEY=VALUE options as written.
struct DeviceRequest {
    std::string driver;
    unsigned channel = 0;
    std::vector<std::pair<std::string, std::string>> options;
};

// Where a running device's data goes, called on the module's own thread.
struct DeviceSink {
    void* self = nullptr;
    void (*rate)(void* self, double hz) = nullptr;  // the device tells its sample rate
    void (*volts)(void* self, const float* volts, std::size_t count) = nullptr;
    void (*ended)(void* self) = nullptr;  // the device stopped sending
};

struct Device;  // the module's, opaque to the host

struct Interface {
    int version = kInterfaceVersion;
    // Opened, its channel chosen and the options set; nullptr with a one-line reason. `rate_hz`
    // is the rate the device settled on.
    Device* (*open)(const DeviceRequest& request, double* rate_hz, std::string* error) = nullptr;
    // Starts sending to `sink`; false with the reason.
    bool (*start)(Device* device, const DeviceSink& sink, std::string* error) = nullptr;
    // Stops it, waits for its thread and frees it.
    void (*close)(Device* device) = nullptr;
    // The drivers, the devices they find and their analog channels, as lines of source words.
    std::string (*list)() = nullptr;
    // "0.5.2 (library 4:1:0)"
    std::string (*library_version)() = nullptr;
};

// The name of the module's one exported function, `const Interface* tova_sigrok_interface()`.
inline constexpr const char* kInterfaceSymbol = "tova_sigrok_interface";

}  // namespace host::sigrok
