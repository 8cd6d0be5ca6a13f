// TOVA's program image: the load-time reset of every subsystem's state, the entry point with its
// start-up order, the main loop with its pause rule, and the two ways out.
#pragma once

#include <cstdint>

namespace tova {

// State of the recorder control that is not a setting: neither is saved.
struct ControlState {
    // 1 while the display is paused (the space key toggles it).
    std::uint8_t paused = 0;
    // The key code exactly as read by the dispatcher, before upper-casing.
    std::uint8_t last_key = 0;
    // The program segment prefix handed over at entry.
    std::uint16_t psp_segment = 0;
};

extern ControlState control;

// Back to the state at program load.
void reset_control_state();

// Every subsystem's state as at program load (what MS-DOS loading the program image gives).
void tova_load();
// The program's entry; ends the process through MS-DOS and does not return.
void tova_main();

// One pass of the main loop: the display step (or the pause rule's hold), then one look at the
// keyboard and, when a key is there, the message line emptied and the key dispatched.
void main_loop_pass();

// The way out without saving: type-ahead dropped, graphic screen emptied, the closing text on a
// cleared text screen with the function-key line and the cursor shown, sampling stopped, exit 0.
[[noreturn]] void quit();
// "TOVA.BCF" written, then `quit`.
[[noreturn]] void save_and_quit();

}  // namespace tova
