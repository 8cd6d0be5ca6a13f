// boardtest: the test program of the 8-bit A/D (8 inputs) and D/A (4 outputs) board.
#include "boardtest/boardtest.h"

#include "boardtest/command_line.h"
#include "boardtest/console.h"
#include "boardtest/tester.h"
#include "boardtest/graph.h"
#include "platform/platform.h"

namespace boardtest {

namespace {

// "基板がつながっていません" and a new line
constexpr char kBoardMissing[] =
    "\x8A\xEE\x94\xC2\x82\xAA\x82\xC2\x82\xC8\x82\xAA\x82\xC1\x82\xC4\x82\xA2\x82\xDC\x82\xB9\x82"
    "\xF1"
    "\r\n";

}  // namespace

void boardtest_load() {
    console_reset();
    tester_reset();
}

void boardtest_main() {
    const HexReading argument = scan_hex_command_tail();
    // Without a hexadecimal number in the command tail, the base address stays as it was.
    if (argument.found) {
        set_base_address(argument.value);
    }
    platform::graph::set_video_mode(platform::graph::kMode640x400x16);
    platform::graph::set_active_page(0);
    // Registered before the cursor and function keys are changed, so that the early exit below
    // also runs screen_restore.
    platform::register_exit_hook(screen_restore);
    platform::graph::clear_screen();
    cursor_off();
    fkeys_install();

    if (!board_check()) {
        // The size leaves out the literal's NUL: 26 bytes are written.
        platform::dos_write(platform::kStdout, kBoardMissing,
                            static_cast<std::uint16_t>(sizeof kBoardMissing - 1));
        platform::exit_program(1);
    }
    draw_layout();
    // The loop has no exit of its own; the program can end only from inside one of these calls.
    for (;;) {
        board_step();
        show_field();
        handle_key();
    }
}

}  // namespace boardtest
