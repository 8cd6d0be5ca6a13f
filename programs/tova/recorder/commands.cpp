#include "recorder/commands.h"

#include "display/display.h"
#include "gfx/gfx.h"
#include "hardcopy/hardcopy.h"
#include "recorder/console.h"
#include "recorder/settings.h"
#include "recorder/tova.h"

namespace tova {

namespace {

// "表示速度設定値 : " (display speed setting)
constexpr char kSpeedText[] = "\x95\x5C\x8E\xA6\x91\xAC\x93\x78\x90\xDD\x92\xE8\x92\x6C : ";
// "ｸﾞﾗﾌｨｯｸ ﾌﾟﾘﾝﾄ中" (printing the graphic screen)
constexpr char kPrintingText[] = "\xB8\xDE\xD7\xCC\xA8\xAF\xB8 \xCC\xDF\xD8\xDD\xC4\x92\x86";
// "表示一時停止 (もう一度ｽﾍﾟｰｽｷｰで再開)" (display paused; space once more resumes)
constexpr char kPauseText[] =
    "\x95\x5C\x8E\xA6\x88\xEA\x8E\x9E\x92\xE2\x8E\x7E (\x82\xE0\x82\xA4\x88\xEA\x93\x78\xBD\xCD"
    "\xDF\xB0\xBD\xB7\xB0\x82\xC5\x8D\xC4\x8A\x4A)";

constexpr std::uint16_t kRangeTop = 7;
constexpr std::uint16_t kColourTop = 15;
constexpr std::uint16_t kSpeedTop = 35;
constexpr std::uint16_t kSweepZeroTop = 399;
constexpr std::uint16_t kScrollZeroTop = 639;

// Bit 5 of the key as read: set for a lower-case letter, which steps down.
bool lower_case_key() {
    return (control.last_key & 0x20) != 0;
}

// One step up or down within 0 ... top, wrapping at both ends. A value beyond the top (only a
// damaged parameter file gives one) steps into the range: up to 0, down to the top.
std::uint16_t step_wrapping(std::uint16_t value, std::uint16_t top, bool down) {
    if (down) {
        return (value == 0 || value > top) ? top : static_cast<std::uint16_t>(value - 1);
    }
    return value >= top ? 0 : static_cast<std::uint16_t>(value + 1);
}

// Colours step up through 1 ... 15; 16, and anything beyond or 0 from a file, becomes 1.
std::uint16_t next_colour(std::uint16_t colour) {
    return (colour >= kColourTop) ? 1 : static_cast<std::uint16_t>(colour + 1);
}

void all_channels_on() {
    settings.enable_mask.store(0xFF);
    show_status_line();
}

void toggle_channel(std::uint16_t channel) {
    settings.enable_mask.fetch_xor(static_cast<std::uint8_t>(1U << (channel - 1)));
    show_status_line();
}

void step_channel_colour(std::uint16_t channel) {
    std::uint16_t& colour = settings.channel_colour[channel - 1];
    colour = next_colour(colour);
    put_text("Color : ch ");
    put_hex_digit(channel);
    put_text(" = ");
    put_hex_digit(colour);
    show_status_line();
}

void step_cursor_colour() {
    settings.cursor_colour = next_colour(settings.cursor_colour);
    put_text("Cursor Color = ");
    put_hex_digit(settings.cursor_colour);
    show_status_line();
}

void show_speed() {
    put_text(kSpeedText);
    put_decimal(speed_table[settings.speed_index]);
    show_status_line();
}

void faster() {
    settings.speed_index = step_wrapping(settings.speed_index, kSpeedTop, true);
    show_speed();
}

void slower() {
    settings.speed_index = step_wrapping(settings.speed_index, kSpeedTop, false);
    show_speed();
}

template <std::uint16_t Channel>
void step_range() {
    std::uint16_t& range = settings.channel_range[Channel - 1];
    range = step_wrapping(range, kRangeTop, lower_case_key());
    put_text("Display range : ch");
    put_hex_digit(Channel);
    put_text(" = ");
    put_hex_digit(range);
    show_status_line();
}

// The zero position of the current display mode; the other mode's set waits unchanged.
template <std::uint16_t Channel>
void step_zero() {
    const bool sweep = settings.display_mode == 0;
    std::uint16_t& zero =
        sweep ? settings.sweep_zero[Channel - 1] : settings.scroll_zero[Channel - 1];
    zero = step_wrapping(zero, sweep ? kSweepZeroTop : kScrollZeroTop, lower_case_key());
    put_text("Display offset : ch");
    put_hex_digit(Channel);
    put_text(" = ");
    put_decimal(zero);
    show_status_line();
}

void toggle_zero_marks() {
    settings.zero_marks = static_cast<std::uint8_t>(settings.zero_marks ^ 1);
}

void toggle_display_mode() {
    settings.display_mode = static_cast<std::uint8_t>(settings.display_mode ^ 1);
    restart_display();
}

void print_screen() {
    put_text(kPrintingText);
    if (control.last_key == 0x70) {
        hard_copy_24dot();
    } else {
        hard_copy_8dot();
    }
    locate(24, 0);
    erase_to_eol();
}

void toggle_pause() {
    control.paused = static_cast<std::uint8_t>(control.paused ^ 1);
    if (control.paused != 0) {
        put_text(kPauseText);
    }
}

void quit_command() {
    quit();
}
void save_and_quit_command() {
    save_and_quit();
}

}  // namespace

const std::array<CommandEntry, 28> command_table{{
    {0x30, all_channels_on},
    {0x2E, faster},
    {0x2C, slower},
    {0x51, step_range<1>},  // Q
    {0x57, step_range<2>},  // W
    {0x45, step_range<3>},  // E
    {0x52, step_range<4>},  // R
    {0x54, step_range<5>},  // T
    {0x59, step_range<6>},  // Y
    {0x55, step_range<7>},  // U
    {0x49, step_range<8>},  // I
    {0x41, step_zero<1>},   // A
    {0x53, step_zero<2>},   // S
    {0x44, step_zero<3>},   // D
    {0x46, step_zero<4>},   // F
    {0x47, step_zero<5>},   // G
    {0x48, step_zero<6>},   // H
    {0x4A, step_zero<7>},   // J
    {0x4B, step_zero<8>},   // K
    {0x5A, toggle_zero_marks},
    {0x58, toggle_display_mode},
    {0x50, print_screen},
    {0x29, step_cursor_colour},
    {0x40, restart_display},
    {0x20, toggle_pause},
    {0x3F, show_help},
    {0x03, quit_command},
    {0x1B, save_and_quit_command},
}};

void dispatch_key() {
    const std::uint8_t key = get_key();
    control.last_key = key;
    const std::uint8_t code = to_upper(key);
    for (const CommandEntry& entry : command_table) {
        if (entry.key == code) {
            entry.handler();
            return;
        }
    }
    if (code >= 0x31 && code <= 0x38) {
        toggle_channel(static_cast<std::uint16_t>(code - 0x30));
    } else if (code >= 0x21 && code <= 0x28) {
        step_channel_colour(static_cast<std::uint16_t>(code - 0x20));
    }
}

void restart_display() {
    clear_text_screen();
    gfx_clear();
    restart_traces();
    show_status_line();
}

}  // namespace tova
