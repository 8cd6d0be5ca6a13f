// The drivers libsigrok has, the devices they find and their analog channels.
#include "host/sources/sigrok_module/sigrok_listing.h"

#include "host/sources/sigrok_module/sigrok_context.h"

namespace host::sigrok {

// Reports failure within the text itself: without a context the listing is one bracketed line with
// the reason.
std::string list_devices() {
    std::string error;
    sr_context* context = sigrok_source_context(&error);
    if (context == nullptr) {
        return "  (" + error + ")\n";
    }
    std::string out;
    sr_dev_driver** drivers = sr_driver_list(context);
    std::string without_devices;
    for (int n = 0; drivers != nullptr && drivers[n] != nullptr; ++n) {
        sr_dev_driver* driver = drivers[n];
        // A null list stands for both a driver that does not start and one that finds nothing; the
        // two are listed together.
        GSList* devices =
            sr_driver_init(context, driver) == SR_OK ? sr_driver_scan(driver, nullptr) : nullptr;
        if (devices == nullptr) {
            // The separator goes before each name but the first, so the line has no trailing
            // space.
            without_devices += without_devices.empty() ? "" : " ";
            without_devices += driver->name;
            continue;
        }
        for (GSList* d = devices; d != nullptr; d = d->next) {
            auto* device = static_cast<sr_dev_inst*>(d->data);
            const char* vendor = sr_dev_inst_vendor_get(device);
            const char* model = sr_dev_inst_model_get(device);
            const char* conn = sr_dev_inst_connid_get(device);
            // Vendor, model and connection may each be null, and building a string from null is
            // undefined, so each is tested.
            out += "  " + std::string(driver->name) + ": " + (vendor ? vendor : "") + " " +
                   (model ? model : "") + (conn ? std::string(" at ") + conn : "") + "\n";
            const std::vector<sr_channel*> analog = analog_channels(device);
            // k counts the analog channels only, the same numbering open_device applies to the
            // request's channel, so a printed "sigrok:driver#k" names the channel that would be
            // opened.
            for (std::size_t k = 0; k < analog.size(); ++k) {
                out += "    sigrok:" + std::string(driver->name) + "#" + std::to_string(k) + "   " +
                       analog[k]->name + "\n";
            }
            if (analog.empty()) {
                out += "    (no analog channels)\n";
            }
        }
        // Frees the list cells alone; the devices go with the clear that follows, after their
        // names have been copied into `out`.
        g_slist_free(devices);
        sr_dev_clear(driver);  // the devices found are the driver's until cleared
    }
    out +=
        "  drivers that found nothing here (serial ones need conn=PORT): " + without_devices + "\n";
    return out;
}

}  // namespace host::sigrok
