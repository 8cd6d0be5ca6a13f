// TOVA's start-up, main loop with the pause rule, and the two ways out.
#include "acquisition/acquisition.h"
#include "display/display.h"
#include "gfx/gfx.h"
#include "hardcopy/hardcopy.h"
#include "platform/platform.h"
#include "recorder/commands.h"
#include "recorder/console.h"
#include "recorder/settings.h"
#include "recorder/startup_check.h"
#include "recorder/tova.h"

namespace tova {

ControlState control;

namespace {

// ESC "*" ESC "[>1l" ESC "[>5l" then "ﾌﾟﾛｸﾞﾗﾑを終了しました" (the program has ended): the text
// screen cleared, the function-key line and the cursor shown again, the text at the top-left
// corner.
constexpr char kClosingText[] =
    "\x1B*\x1B[>1l\x1B[>5l\xCC\xDF\xDB\xB8\xDE\xD7\xD1\x82\xF0\x8F\x49\x97\xB9\x82\xB5\x82\xDC\x82"
    "\xB5\x82\xBD";

// Below this speed value a paused sweep runs on to the right edge before it stops.
constexpr std::uint16_t kPauseAtOnceSpeed = 10;
constexpr std::uint16_t kSweepRightEdge = 638;

// Interrupt 0x23: MS-DOS calls this on ctrl-C inside one of its functions and then carries on,
// so MS-DOS never ends the program; the key itself reaches the program as the code 0x03.
void ignore_ctrl_c() {}

void hold_display() {
    acquisition.tick_count.store(0);
}

}  // namespace

void reset_control_state() {
    control = ControlState{};
}

void tova_load() {
    reset_settings();
    reset_acquisition_state();
    reset_gfx_state();
    reset_trace_state();
    reset_console_state();
    reset_hard_copy_state();
    reset_control_state();
}

void main_loop_pass() {
    if (settings.display_mode != 0) {
        if (control.paused != 0) {
            hold_display();
        } else {
            scroll_step();
        }
    } else if (control.paused == 0) {
        sweep_step();
    } else if (current_speed() >= kPauseAtOnceSpeed) {
        hold_display();
    } else if (trace.trace_position != kSweepRightEdge) {
        sweep_step();
    } else {
        hold_display();
    }
    if (!poll_key()) {
        return;
    }
    locate(24, 0);
    erase_to_eol();
    dispatch_key();
}

void tova_main() {
    control.psp_segment = platform::psp_segment();
    platform::dos_set_vector(0x23, platform::interrupt_entry(ignore_ctrl_c));
    load_settings();
    parse_command_line();
    gfx_start();
    gfx_set_line_pattern(0xFF);
    acquisition_start();
    restart_display();
    run_startup_check();
    for (;;) {
        main_loop_pass();
    }
}

void quit() {
    flush_keys();
    gfx_clear();
    put_text(kClosingText);
    acquisition_stop();
    platform::dos_exit(0);
}

void save_and_quit() {
    save_settings();
    quit();
}

}  // namespace tova
