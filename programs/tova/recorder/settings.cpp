// RecorderSettings, the 73-byte "TOVA.BCF" and the command-line base address.
//
// Values from the file are made safe on load: a base address whose low byte is not 0xD0 (the
// command line's rule; a file this program wrote always passes) becomes 0x00D0, and a field
// outside the range the keys can reach takes its default (speed index above 35, range above 7,
// colour above 15, zero marks or display mode other than 0 and 1). Zero positions off the
// screen are kept: the driver draws nothing off the screen, so such a trace only vanishes.
//
// Saving never loses the settings. MS-DOS's rename does not replace a file, so the old file must
// go before the new one takes its name; the steps are ordered so that at every point, killed or
// failed, one complete copy is on the disk where the next start looks:
//   1. create "TOVA.$$$" in the same directory, 2. write the 73 bytes, 3. close it: a fault in
//      these removes the temporary file, and a kill leaves "TOVA.BCF" as it was (a partial
//      "TOVA.$$$" beside it is never read while "TOVA.BCF" is there);
//   4. delete "TOVA.BCF": refused (read-only, a disk fault), the temporary file goes and the old
//      file stays;
//   5. rename "TOVA.$$$" to "TOVA.BCF". A kill or a fault between 4 and 5 leaves the new settings
//      whole under "TOVA.$$$" and no "TOVA.BCF"; a start that finds just that takes them and
//      renames the file into its place, finishing the save.
// Every file call is covered by a critical-error handler of the program that fails the call, so a
// diskette that is not ready makes the save fail silently instead of MS-DOS aborting the program
// with the sampling interrupt still installed.
#include "recorder/settings.h"

#include "platform/platform.h"

namespace tova {

RecorderSettings settings;

namespace {

constexpr std::uint8_t kBaseLowByte = 0xD0;
constexpr std::uint16_t kDefaultBase = 0x00D0;
constexpr std::uint16_t kSpeedIndexTop = 35;
constexpr std::uint16_t kRangeTop = 7;
constexpr std::uint16_t kColourTop = 15;

constexpr std::uint16_t kEnvironmentSegmentOffset = 0x2C;
constexpr std::uint16_t kCommandTail = 0x81;
constexpr std::uint16_t kPspEnd = 0x100;
constexpr std::uint32_t kEnvironmentWindow = 32768;

constexpr char kFileName[] = "TOVA.BCF";
constexpr char kTemporaryName[] = "TOVA.$$$";
constexpr std::uint16_t kFileNameLength = sizeof kFileName - 1;
constexpr std::uint16_t kFileNotFound = 2;

// File layout offsets.
constexpr std::uint16_t kOffBase = 0;
constexpr std::uint16_t kOffSweepZero = 2;
constexpr std::uint16_t kOffColour = 18;
constexpr std::uint16_t kOffRange = 34;
constexpr std::uint16_t kOffEnable = 50;
constexpr std::uint16_t kOffZeroMarks = 51;
constexpr std::uint16_t kOffSpeed = 52;
constexpr std::uint16_t kOffCursor = 54;
constexpr std::uint16_t kOffScrollZero = 56;
constexpr std::uint16_t kOffDisplayMode = 72;

struct SettingsWork {
    char path[kSettingsPathSize] = {};
    char temporary_path[kSettingsPathSize] = {};
    std::uint8_t file_buffer[kSettingsFileSize] = {};
};

SettingsWork work;

const RecorderSettings kDefaults{};

void copy_text(char* to, const char* from) {
    while ((*to++ = *from++) != '\0') {
    }
}

std::uint16_t get_word(std::uint16_t offset) {
    return static_cast<std::uint16_t>(work.file_buffer[offset] |
                                      (work.file_buffer[offset + 1] << 8));
}

void put_word(std::uint16_t offset, std::uint16_t value) {
    work.file_buffer[offset] = static_cast<std::uint8_t>(value);
    work.file_buffer[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void take_fields() {
    settings.base_address.store(get_word(kOffBase));
    for (std::uint16_t i = 0; i < 8; ++i) {
        const auto at = static_cast<std::uint16_t>(2 * i);
        settings.sweep_zero[i] = get_word(static_cast<std::uint16_t>(kOffSweepZero + at));
        settings.channel_colour[i] = get_word(static_cast<std::uint16_t>(kOffColour + at));
        settings.channel_range[i] = get_word(static_cast<std::uint16_t>(kOffRange + at));
        settings.scroll_zero[i] = get_word(static_cast<std::uint16_t>(kOffScrollZero + at));
    }
    settings.enable_mask.store(work.file_buffer[kOffEnable]);
    settings.zero_marks = work.file_buffer[kOffZeroMarks];
    settings.speed_index = get_word(kOffSpeed);
    settings.cursor_colour = get_word(kOffCursor);
    settings.display_mode = work.file_buffer[kOffDisplayMode];
}

void make_fields_safe() {
    if ((settings.base_address.load() & 0xFF) != kBaseLowByte) {
        settings.base_address.store(kDefaultBase);
    }
    for (std::size_t i = 0; i < 8; ++i) {
        if (settings.channel_range[i] > kRangeTop) {
            settings.channel_range[i] = kDefaults.channel_range[i];
        }
        if (settings.channel_colour[i] > kColourTop) {
            settings.channel_colour[i] = kDefaults.channel_colour[i];
        }
    }
    if (settings.zero_marks > 1) {
        settings.zero_marks = kDefaults.zero_marks;
    }
    if (settings.speed_index > kSpeedIndexTop) {
        settings.speed_index = kDefaults.speed_index;
    }
    if (settings.cursor_colour > kColourTop) {
        settings.cursor_colour = kDefaults.cursor_colour;
    }
    if (settings.display_mode > 1) {
        settings.display_mode = kDefaults.display_mode;
    }
}

void put_fields() {
    put_word(kOffBase, settings.base_address.load());
    for (std::uint16_t i = 0; i < 8; ++i) {
        const auto at = static_cast<std::uint16_t>(2 * i);
        put_word(static_cast<std::uint16_t>(kOffSweepZero + at), settings.sweep_zero[i]);
        put_word(static_cast<std::uint16_t>(kOffColour + at), settings.channel_colour[i]);
        put_word(static_cast<std::uint16_t>(kOffRange + at), settings.channel_range[i]);
        put_word(static_cast<std::uint16_t>(kOffScrollZero + at), settings.scroll_zero[i]);
    }
    work.file_buffer[kOffEnable] = settings.enable_mask.load();
    work.file_buffer[kOffZeroMarks] = settings.zero_marks;
    put_word(kOffSpeed, settings.speed_index);
    put_word(kOffCursor, settings.cursor_colour);
    work.file_buffer[kOffDisplayMode] = settings.display_mode;
}

// INT 24h while a file call runs: fail the call; the caller gives up silently.
void fail_critical_error() {
    platform::critical_error_answer(platform::CriticalErrorAction::fail);
}

void install_critical_error_handler() {
    platform::dos_set_vector(0x24, platform::interrupt_entry(&fail_critical_error));
}

// Start of the program path behind the environment strings, or 0 when there is none. The path
// starts at `env_offset` (returned) of the environment segment.
bool find_program_path(std::uint16_t environment, std::uint16_t& path_offset) {
    for (std::uint32_t i = 0; i + 1 < kEnvironmentWindow; ++i) {
        const auto at = static_cast<std::uint16_t>(i);
        if (platform::peek_byte(environment, at) == 0 &&
            platform::peek_byte(environment, static_cast<std::uint16_t>(at + 1)) == 0) {
            if (i + 4 > 0xFFFF ||
                platform::peek_word(environment, static_cast<std::uint16_t>(at + 2)) != 1) {
                return false;
            }
            path_offset = static_cast<std::uint16_t>(at + 4);
            return true;
        }
    }
    return false;
}

// "TOVA.$$$" beside the settings file; `work.path` must be set.
void make_temporary_path() {
    copy_text(work.temporary_path, work.path);
    std::uint16_t name_at = 0;
    while (work.temporary_path[name_at] != '\0') {
        ++name_at;
    }
    copy_text(work.temporary_path + (name_at - kFileNameLength), kTemporaryName);
}

// Reads up to 73 bytes of an open file into the file buffer and closes it; bytes a short file
// does not reach stay 0. Returns how many bytes came, or -1 when the read failed.
int read_file_buffer(std::uint16_t handle) {
    for (std::uint8_t& byte : work.file_buffer) {
        byte = 0;
    }
    const platform::DosResult read =
        platform::dos_read(handle, work.file_buffer, kSettingsFileSize);
    platform::dos_close(handle);
    return read.carry ? -1 : read.value;
}

void take_safe_fields() {
    take_fields();
    make_fields_safe();
}

// A save ended between its delete and its rename: the new settings whole under "TOVA.$$$" and
// no "TOVA.BCF". They are taken, and renamed into place so that the next save has a file to keep.
bool adopt_interrupted_save() {
    make_temporary_path();
    const platform::DosResult opened = platform::dos_open(work.temporary_path, 0);
    if (opened.carry) {
        return false;
    }
    if (read_file_buffer(opened.value) != kSettingsFileSize) {
        return false;  // not a complete file: not the settings
    }
    take_safe_fields();
    platform::dos_rename(work.temporary_path, work.path);
    return true;
}

}  // namespace

void reset_settings() {
    settings.base_address.store(kDefaults.base_address.load());
    settings.sweep_zero = kDefaults.sweep_zero;
    settings.channel_colour = kDefaults.channel_colour;
    settings.channel_range = kDefaults.channel_range;
    settings.enable_mask.store(kDefaults.enable_mask.load());
    settings.zero_marks = kDefaults.zero_marks;
    settings.speed_index = kDefaults.speed_index;
    settings.cursor_colour = kDefaults.cursor_colour;
    settings.scroll_zero = kDefaults.scroll_zero;
    settings.display_mode = kDefaults.display_mode;
    work = SettingsWork{};
}

// The program path is read to its NUL (within the 64 KiB of the environment segment) while the
// last backslash is noted; only the directory part is copied, and only when it fits the buffer
// together with "TOVA.BCF" and the NUL. A longer path than that, which MS-DOS never produces,
// falls back to "TOVA.BCF" in the current directory rather than being cut.
const char* settings_path() {
    const std::uint16_t environment =
        platform::peek_word(platform::psp_segment(), kEnvironmentSegmentOffset);
    std::uint16_t start = 0;
    if (!find_program_path(environment, start)) {
        copy_text(work.path, kFileName);
        return work.path;
    }
    std::uint32_t length = 0;
    std::uint32_t directory_length = 0;  // up to and with the last backslash
    for (;;) {
        const std::uint32_t at = start + length;
        if (at > 0xFFFF) {
            copy_text(work.path, kFileName);  // no NUL within the segment
            return work.path;
        }
        const std::uint8_t byte = platform::peek_byte(environment, static_cast<std::uint16_t>(at));
        if (byte == 0) {
            break;
        }
        ++length;
        if (byte == '\\') {
            directory_length = length;
        }
    }
    if (directory_length + kFileNameLength + 1 > kSettingsPathSize) {
        copy_text(work.path, kFileName);
        return work.path;
    }
    for (std::uint32_t i = 0; i < directory_length; ++i) {
        work.path[i] = static_cast<char>(
            platform::peek_byte(environment, static_cast<std::uint16_t>(start + i)));
    }
    copy_text(work.path + directory_length, kFileName);
    return work.path;
}

void load_settings() {
    install_critical_error_handler();
    settings_path();
    platform::DosResult opened = platform::dos_open(work.path, 0);
    if (opened.carry) {
        if (opened.value == kFileNotFound && adopt_interrupted_save()) {
            return;
        }
        copy_text(work.path, kFileName);
        opened = platform::dos_open(work.path, 0);
        if (opened.carry) {
            return;
        }
    }
    if (read_file_buffer(opened.value) >= 0) {
        take_safe_fields();
    }
}

void parse_command_line() {
    const std::uint16_t psp = platform::psp_segment();
    std::uint16_t at = kCommandTail;
    auto byte_at = [psp](std::uint16_t offset) -> std::uint8_t {
        return offset < kPspEnd ? platform::peek_byte(psp, offset) : std::uint8_t{'\r'};
    };
    while (byte_at(at) == ' ' || byte_at(at) == '\t') {
        ++at;
    }
    if (byte_at(at) == '\r' || byte_at(at) == 0) {
        return;
    }
    std::uint16_t value = 0;
    for (;;) {
        const std::uint8_t c = byte_at(at);
        if (c == ' ' || c == '\t' || c == '\r' || c == 0) {
            break;
        }
        std::uint16_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<std::uint16_t>(c - '0');
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<std::uint16_t>(c - 'A' + 10);
        } else {
            return;  // lower case included: the argument is not taken
        }
        value = static_cast<std::uint16_t>((value << 4) + digit);
        ++at;
    }
    if ((value & 0xFF) == kBaseLowByte) {
        settings.base_address.store(value);
    }
}

void save_settings() {
    install_critical_error_handler();
    settings_path();
    make_temporary_path();
    put_fields();
    const platform::DosResult created = platform::dos_create(work.temporary_path, 0);
    if (created.carry) {
        return;
    }
    const platform::DosResult written =
        platform::dos_write(created.value, work.file_buffer, kSettingsFileSize);
    const platform::DosResult closed = platform::dos_close(created.value);
    if (written.carry || written.value != kSettingsFileSize || closed.carry) {
        platform::dos_delete(work.temporary_path);
        return;
    }
    const platform::DosResult deleted = platform::dos_delete(work.path);
    if (deleted.carry && deleted.value != kFileNotFound) {
        // Read-only, or the disk failed: the old file stays as it was.
        platform::dos_delete(work.temporary_path);
        return;
    }
    // Should the rename fail now, the new settings are still whole under the temporary name.
    platform::dos_rename(work.temporary_path, work.path);
}

}  // namespace tova
