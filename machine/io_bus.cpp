/*
 * Maintains the port table and the access logs. Each change to the table recomputes the
 * direct-write flag, or write_direct could still reach a device that has been unmapped or
 * replaced.
 */
#include "machine/io_bus.h"

namespace machine {

IoBus::IoBus() {
    devices_.fill(nullptr);
}

void IoBus::map(std::uint16_t port, IoDevice* device) {
    devices_[port] = device;
    update_direct();
}

void IoBus::unmap(std::uint16_t port) {
    devices_[port] = nullptr;
    update_direct();
}

void IoBus::unmap_device(const IoDevice* device) {
    for (IoDevice*& slot : devices_) {
        if (slot == device) {
            slot = nullptr;
        }
    }
    update_direct();
}

void IoBus::write_elsewhere(std::uint16_t port, std::uint8_t value) {
    write(port, value);
}

void IoBus::note_unmapped(const PortAccess& access) {
    // One bit serves both directions: after a logged read, a write to that port adds nothing.
    if (!unmapped_seen_[access.port]) {
        unmapped_seen_[access.port] = true;
        unmapped_.push_back(access);
    }
}

void IoBus::note(const PortAccess& access) {
    record_.push_back(access);
}

}  // namespace machine
