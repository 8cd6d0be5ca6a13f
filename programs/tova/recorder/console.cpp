// TOVA's text console: every byte goes out through MS-DOS function 0x06, one call per byte, and
// keys come in through the same function without waiting.
#include "recorder/console.h"

#include "display/display.h"
#include "platform/platform.h"
#include "recorder/settings.h"

namespace tova {

ConsoleState console;

namespace {

constexpr std::uint8_t kEsc = 0x1B;
// DL = 0xFF asks function 0x06 for input instead of writing a byte.
constexpr std::uint8_t kInputRequest = 0xFF;
constexpr char kHexDigits[] = "0123456789ABCDEF";

}  // namespace

void reset_console_state() {
    console = ConsoleState{};
}

void put_char(std::uint8_t byte) {
    platform::dos_direct_console_io(byte);
}

void new_line() {
    put_char(0x0D);
    put_char(0x0A);
}

void put_spaces(std::uint16_t count) {
    for (std::uint16_t i = 0; i < count; ++i) {
        put_char(' ');
    }
}

void put_hex_digit(std::uint16_t value) {
    put_char(static_cast<std::uint8_t>(kHexDigits[value & 0x0F]));
}

void put_hex_word(std::uint16_t value) {
    for (int shift = 12; shift >= 0; shift -= 4) {
        put_hex_digit(static_cast<std::uint16_t>(value >> shift));
    }
}

std::uint16_t put_decimal(std::uint16_t value) {
    std::uint8_t digits[5];
    std::uint16_t rest = value;
    for (int i = 4; i >= 0; --i) {
        digits[i] = static_cast<std::uint8_t>(rest % 10);
        rest = static_cast<std::uint16_t>(rest / 10);
    }
    int first = 0;
    while (first < 4 && digits[first] == 0) {
        ++first;
    }
    for (int i = first; i < 5; ++i) {
        put_char(static_cast<std::uint8_t>('0' + digits[i]));
    }
    return static_cast<std::uint16_t>(5 - first);
}

void put_text(const char* text) {
    for (const char* p = text; *p != '\0'; ++p) {
        put_char(static_cast<std::uint8_t>(*p));
    }
}

void locate(std::uint8_t row, std::uint8_t column) {
    put_char(kEsc);
    put_char('=');
    put_char(static_cast<std::uint8_t>(row + 0x20));
    put_char(static_cast<std::uint8_t>(column + 0x20));
}

void erase_to_eol() {
    put_text("\x1b[0K");
}

void clear_text_screen() {
    put_text("\x1b*\x1b[>1h\x1b[>5h");
}

bool poll_key() {
    const platform::DirectConsoleResult result = platform::dos_direct_console_io(kInputRequest);
    if (!result.available) {
        return false;
    }
    console.pending_key = result.value;
    return true;
}

std::uint8_t get_key() {
    // A key byte 0 is reported by poll_key but looks like "none" here: it is lost and the wait
    // goes on for the next key.
    while (console.pending_key == 0) {
        poll_key();
    }
    const std::uint8_t key = console.pending_key;
    console.pending_key = 0;
    return key;
}

void flush_keys() {
    platform::dos_flush_keyboard(0);
}

std::uint8_t to_upper(std::uint8_t byte) {
    if (byte >= 'a' && byte <= 'z') {
        return static_cast<std::uint8_t>(byte - 0x20);
    }
    return byte;
}

void show_status_line() {
    locate(kStatusRow, 0);
    put_text("scale:");
    const std::uint8_t mask = settings.enable_mask.load();
    for (std::uint8_t n = 1; n <= 8; ++n) {
        locate(kStatusRow, static_cast<std::uint8_t>(6 * n));
        if ((mask & (1U << (n - 1))) == 0) {
            put_text("      ");
            continue;
        }
        put_text("ch");
        put_hex_digit(n);
        put_char('=');
        // A range above 15 (only from a damaged parameter file) shows as its low 4 bits.
        put_hex_digit(settings.channel_range[n - 1]);
        put_char(' ');
    }
    put_text("   speed=");
    const std::uint16_t digits = put_decimal(current_speed());
    put_spaces(static_cast<std::uint16_t>(6 - digits));
    new_line();
}

}  // namespace tova
