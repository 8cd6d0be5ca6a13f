// The listing of what libsigrok and SDL find.
#include <SDL.h>

#include <algorithm>

#include "host/sources/sigrok_context.h"
#include "host/sources/source_listing.h"

namespace host {

namespace {

void list_sigrok(std::string& out) {
    std::string error;
    sr_context* context = sigrok_source_context(&error);
    if (context == nullptr) {
        out += "  (" + error + ")\n";
        return;
    }
    sr_dev_driver** drivers = sr_driver_list(context);
    std::string without_devices;
    for (int n = 0; drivers != nullptr && drivers[n] != nullptr; ++n) {
        sr_dev_driver* driver = drivers[n];
        GSList* devices =
            sr_driver_init(context, driver) == SR_OK ? sr_driver_scan(driver, nullptr) : nullptr;
        if (devices == nullptr) {
            without_devices += without_devices.empty() ? "" : " ";
            without_devices += driver->name;
            continue;
        }
        for (GSList* d = devices; d != nullptr; d = d->next) {
            auto* device = static_cast<sr_dev_inst*>(d->data);
            const char* vendor = sr_dev_inst_vendor_get(device);
            const char* model = sr_dev_inst_model_get(device);
            const char* conn = sr_dev_inst_connid_get(device);
            out += "  " + std::string(driver->name) + ": " + (vendor ? vendor : "") + " " +
                   (model ? model : "") + (conn ? std::string(" at ") + conn : "") + "\n";
            const std::vector<sr_channel*> analog = analog_channels(device);
            for (std::size_t k = 0; k < analog.size(); ++k) {
                out += "    sigrok:" + std::string(driver->name) + "#" + std::to_string(k) + "   " +
                       analog[k]->name + "\n";
            }
            if (analog.empty()) {
                out += "    (no analog channels)\n";
            }
        }
        g_slist_free(devices);
        sr_dev_clear(driver);  // the devices found are the driver's until cleared
    }
    out +=
        "  drivers that found nothing here (serial ones need conn=PORT): " + without_devices + "\n";
}

void list_sound_cards(std::string& out) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        out += "  (SDL audio does not start: " + std::string(SDL_GetError()) + ")\n";
        return;
    }
    const int count = SDL_GetNumAudioDevices(1);
    for (int n = 0; n < count; ++n) {
        const char* name = SDL_GetAudioDeviceName(n, 1);
        out += "  audio:" + std::string(name != nullptr ? name : "?") + "\n";
    }
    if (count <= 0) {
        out += "  (no capture device)\n";
    }
    out += "  (audio alone is the default device; #0 and #1 the left and right channels)\n";
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace

std::string list_sources() {
    std::string out = "libsigrok devices (sigrok:DRIVER[:KEY=VALUE...][#CHANNEL]):\n";
    list_sigrok(out);
    out += "sound capture devices (audio[:DEVICE][#CHANNEL]), audio driver " +
           std::string(SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "default") +
           ":\n";
    list_sound_cards(out);
    return out;
}

}  // namespace host
