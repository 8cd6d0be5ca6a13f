#include "machine/io_bus.h"

namespace machine {

IoBus::IoBus() {
    devices_.fill(nullptr);
}

void IoBus::map(std::uint16_t port, IoDevice* device) {
    devices_[port] = device;
}

void IoBus::unmap(std::uint16_t port) {
    devices_[port] = nullptr;
}

void IoBus::unmap_device(const IoDevice* device) {
    for (IoDevice*& slot : devices_) {
        if (slot == device) {
            slot = nullptr;
        }
    }
}

std::uint8_t IoBus::read(std::uint16_t port) {
    IoDevice* device = devices_[port];
    const std::uint8_t value = device != nullptr ? device->read(port) : std::uint8_t{0xFF};
    if (recording_) {
        record_.push_back(PortAccess{PortAccess::Kind::read, port, value});
    }
    return value;
}

void IoBus::write(std::uint16_t port, std::uint8_t value) {
    if (recording_) {
        record_.push_back(PortAccess{PortAccess::Kind::write, port, value});
    }
    if (IoDevice* device = devices_[port]; device != nullptr) {
        device->write(port, value);
    }
}

}  // namespace machine
