// Hosted MS-DOS services: vectors, time of day, files, PSP. Placeholder until the DOS model lands.
#include "machine/costs.h"
#include "machine/machine.h"
#include "platform/platform.h"

namespace platform {

namespace {
machine::Machine& m() { return machine::current_machine(); }
}  // namespace

void dos_set_vector(std::uint8_t number, FarPointer handler) {
    m().set_vector(number, handler);
    m().charge(machine::costs::kDosCall);
}

DosTime dos_get_time() {
    m().charge(machine::costs::kDosCall);
    return {};
}

DosResult dos_create(const char* /*path*/, std::uint16_t /*attributes*/) { return {true, 5}; }
DosResult dos_open(const char* /*path*/, std::uint8_t /*access_mode*/) { return {true, 2}; }
DosResult dos_close(std::uint16_t /*handle*/) { return {true, 6}; }
DosResult dos_read(std::uint16_t /*handle*/, void* /*buffer*/, std::uint16_t /*count*/) {
    return {true, 6};
}
DosResult dos_write(std::uint16_t /*handle*/, const void* /*buffer*/, std::uint16_t /*count*/) {
    return {true, 6};
}

std::uint16_t psp_segment() { return 0x1000; }

}  // namespace platform
