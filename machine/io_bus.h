// The I/O bus: devices register the ports they decode. A read of a port that nothing decodes
// returns 0xFF (an open bus); a write to it goes nowhere. Every access can be recorded in order,
// which is how tests check the exact port protocol of a program.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "machine/machine_time.h"

namespace machine {

class IoDevice {
  public:
    virtual ~IoDevice() = default;
    virtual std::uint8_t read(std::uint16_t port) = 0;
    virtual void write(std::uint16_t port, std::uint8_t value) = 0;
};

struct PortAccess {
    enum class Kind : std::uint8_t { read, write };
    Kind kind = Kind::read;
    std::uint16_t port = 0;
    std::uint8_t value = 0;
    friend bool operator==(const PortAccess&, const PortAccess&) = default;
};

class IoBus {
  public:
    IoBus();

    // Maps the port to the device; a later mapping of the same port replaces the earlier one.
    void map(std::uint16_t port, IoDevice* device);
    void unmap(std::uint16_t port);
    void unmap_device(const IoDevice* device);
    [[nodiscard]] bool is_mapped(std::uint16_t port) const { return devices_[port] != nullptr; }

    // Inline: every port call of a program comes through here.
    std::uint8_t read(std::uint16_t port) {
        IoDevice* device = devices_[port];
        std::uint8_t value = 0xFF;
        if (device != nullptr) [[likely]] {
            value = device->read(port);
        } else {
            note_unmapped(PortAccess{PortAccess::Kind::read, port, value});
        }
        if (recording_) [[unlikely]] {
            note(PortAccess{PortAccess::Kind::read, port, value});
        }
        return value;
    }
    void write(std::uint16_t port, std::uint8_t value) {
        if (recording_) [[unlikely]] {
            note(PortAccess{PortAccess::Kind::write, port, value});
        }
        if (IoDevice* device = devices_[port]; device != nullptr) [[likely]] {
            device->write(port, value);
        } else {
            note_unmapped(PortAccess{PortAccess::Kind::write, port, value});
        }
    }

    // The first access to each port that nothing decodes, in the order they came (for the state
    // dump: a port the model lacks shows up here once, however often a program touches it).
    [[nodiscard]] const std::vector<PortAccess>& unmapped_accesses() const { return unmapped_; }

    // One device whose two ports a caller may write without the table (the GRCG's, five writes
    // for every line drawn): `write_direct` goes straight to it while it is mapped at both and
    // nothing records, which one flag tells.
    void set_direct(IoDevice* device, std::uint16_t first, std::uint16_t second) {
        direct_device_ = device;
        direct_ports_ = {first, second};
        update_direct();
    }
    // `write` of one of the direct ports, with the call bound at compile time to `device`, the
    // direct device.
    template <typename Device>
    void write_direct(Device& device, std::uint16_t port, std::uint8_t value) {
        if (!direct_) [[unlikely]] {
            write_elsewhere(port, value);
            return;
        }
        device.Device::write(port, value);
    }

    // Recording of every access from now on, in order (reads with the value returned).
    void start_recording() {
        recording_ = true;
        record_.clear();
        update_direct();
    }
    std::vector<PortAccess> stop_recording() {
        recording_ = false;
        update_direct();
        return std::move(record_);
    }
    [[nodiscard]] const std::vector<PortAccess>& recorded() const { return record_; }

  private:
    void update_direct() {
        direct_ = !recording_ && direct_device_ != nullptr &&
                  devices_[direct_ports_[0]] == direct_device_ &&
                  devices_[direct_ports_[1]] == direct_device_;
    }
    // `write`, out of line (also under link-time optimisation), so that `write_direct` stays
    // short.
    [[gnu::noinline]] void write_elsewhere(std::uint16_t port, std::uint8_t value);
    void note_unmapped(const PortAccess& access);
    // Out of line, so that the inline accesses keep no room for a vector's growth.
    void note(const PortAccess& access);

    std::array<IoDevice*, 0x10000> devices_{};
    bool recording_ = false;
    bool direct_ = false;
    IoDevice* direct_device_ = nullptr;
    std::array<std::uint16_t, 2> direct_ports_{};
    std::vector<PortAccess> record_;
    std::bitset<0x10000> unmapped_seen_;
    std::vector<PortAccess> unmapped_;
};

}  // namespace machine
