// TOVA's settings load and save over any file, under any one fault of the save or a kill after
// any of its calls. Input: a flags byte (bit 0: the file is a left-over TOVA.$$$ instead of
// TOVA.BCF), a fault byte, a fault argument, then the file's bytes. After the save the next start
// loads the settings the first start had or the new ones, every field within its range, and the
// save leaves no handle open.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>

#include "fuzz/fuzz_machine.h"
#include "recorder/settings.h"

namespace {

using Dos = machine::Dos;

using Fields = std::array<std::uint16_t, 38>;

Fields fields() {
    const tova::RecorderSettings& s = tova::settings;
    Fields f{};
    std::size_t i = 0;
    f[i++] = s.base_address.load();
    for (std::size_t c = 0; c < 8; ++c) {
        f[i++] = s.sweep_zero[c];
        f[i++] = s.channel_colour[c];
        f[i++] = s.channel_range[c];
        f[i++] = s.scroll_zero[c];
    }
    f[i++] = s.enable_mask.load();
    f[i++] = s.zero_marks;
    f[i++] = s.speed_index;
    f[i++] = s.cursor_colour;
    f[i++] = s.display_mode;
    return f;
}

bool within_ranges() {
    const tova::RecorderSettings& s = tova::settings;
    for (std::size_t c = 0; c < 8; ++c) {
        if (s.channel_range[c] > 7 || s.channel_colour[c] > 15) {
            return false;
        }
    }
    return (s.base_address.load() & 0xFF) == 0xD0 && s.zero_marks <= 1 && s.speed_index <= 35 &&
           s.cursor_colour <= 15 && s.display_mode <= 1;
}

void arm(Dos& dos, std::uint8_t fault, std::uint8_t argument) {
    constexpr Dos::FileCall kCalls[] = {Dos::FileCall::create, Dos::FileCall::write,
                                        Dos::FileCall::close, Dos::FileCall::remove,
                                        Dos::FileCall::rename};
    const Dos::FileCall call = kCalls[argument % 5];
    switch (fault % 6) {
        case 1:
            dos.set_free_bytes(argument % 80);
            break;
        case 2:
            dos.set_write_failure(true);
            break;
        case 3:
            dos.inject_critical_error(Dos::CriticalError::not_ready, call);
            break;
        case 4:
            dos.inject_critical_error(Dos::CriticalError::write_protected, call);
            break;
        case 5:
            dos.end_process_after(argument % 6 + 1u);
            break;
        default:
            break;
    }
}

void start(fuzz::FuzzMachine& fm) {
    fm.new_process();
    tova::reset_settings();
    tova::load_settings();
    if (!within_ranges()) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    fuzz::FuzzMachine& fm = fuzz::fuzz_machine();
    std::filesystem::remove(fm.program_dir / "TOVA.BCF");
    std::filesystem::remove(fm.program_dir / "TOVA.$$$");
    std::ofstream(fm.program_dir / ((data[0] & 1) != 0 ? "TOVA.$$$" : "TOVA.BCF"), std::ios::binary)
        .write(reinterpret_cast<const char*>(data + 3), static_cast<std::streamsize>(size - 3));

    start(fm);
    const Fields first = fields();
    tova::settings.speed_index = static_cast<std::uint16_t>((tova::settings.speed_index + 1) % 36);
    const Fields changed = fields();
    arm(fm.machine->dos(), data[1], data[2]);
    bool killed = false;
    try {
        tova::save_settings();
    } catch (const machine::ProcessExit&) {
        killed = true;
    }
    if (!killed && fm.machine->dos().open_file_count() != 0) {
        std::abort();
    }
    start(fm);
    const Fields next = fields();
    if (next != first && next != changed) {
        std::abort();
    }
    return 0;
}
