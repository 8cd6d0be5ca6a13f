// Hosted MS-DOS services: vectors, time of day, files, the PSP and the critical-error answer.
#include "machine/costs.h"
#include "machine/machine.h"
#include "platform/platform.h"

namespace platform {

namespace {
machine::Machine& m() {
    return machine::current_machine();
}
machine::Dos& dos() {
    return m().dos();
}

// A file call: its work happens at the call; its cost is charged as it returns.
template <typename Call>
DosResult file_call(Call call) {
    // The result is held before time is charged, so an interrupt delivered during the charge comes
    // after the file work is done and the caller still gets this result.
    const DosResult result = call();
    m().charge(machine::costs::kDosFileCall);
    return result;
}
}  // namespace

void dos_set_vector(std::uint8_t number, FarPointer handler) {
    // The vector changes before time advances, so an interrupt taken during the charge already
    // finds the new handler.
    dos().set_vector(number, handler);
    m().charge(machine::costs::kDosCall);
}

DosTime dos_get_time() {
    // Charged first, unlike the file calls: the time returned is the one at the end of the call,
    // with its own cost included.
    m().charge(machine::costs::kDosCall);
    return dos().time_of_day();
}

DosResult dos_create(const char* path, std::uint16_t attributes) {
    return file_call([&] { return dos().create(path, attributes); });
}

DosResult dos_open(const char* path, std::uint8_t access_mode) {
    return file_call([&] { return dos().open(path, access_mode); });
}

DosResult dos_close(std::uint16_t handle) {
    return file_call([&] { return dos().close(handle); });
}

DosResult dos_read(std::uint16_t handle, void* buffer, std::uint16_t count) {
    return file_call([&] { return dos().read(handle, buffer, count); });
}

DosResult dos_write(std::uint16_t handle, const void* buffer, std::uint16_t count) {
    if (handle == kStdout) {
        const DosResult result = dos().write(handle, buffer, count);
        // Console output costs time per byte asked for, not a flat sum per call: 26 bytes cost 26
        // times kDosConsoleOut, and a count of 0 costs nothing. The handle number alone selects
        // this path.
        m().charge(machine::costs::kDosConsoleOut * count);
        return result;
    }
    return file_call([&] { return dos().write(handle, buffer, count); });
}

DosResult dos_delete(const char* path) {
    return file_call([&] { return dos().remove(path); });
}

DosResult dos_rename(const char* from, const char* to) {
    return file_call([&] { return dos().rename(from, to); });
}

void critical_error_answer(CriticalErrorAction action) {
    dos().answer_critical_error(action);
}

CriticalErrorInfo critical_error_info() {
    return dos().critical_error_info();
}

std::uint16_t psp_segment() {
    return machine::Dos::kPspSegment;
}

}  // namespace platform
