#include "host/live_clock.h"

#include <thread>

#include "host/interrupt_signals.h"
#include "host/window.h"
#include "machine/graphics/compose.h"

namespace host {

namespace {

// How often the host looks at the wall clock, in machine time.
constexpr machine::Duration kThrottleInterval = machine::milliseconds(1);
// One frame of the 24.83 kHz / 440-line monitor timing: 56.42 Hz.
constexpr machine::Duration kFrameInterval = machine::microseconds(17'723);
// Machine time may run this far ahead of the wall clock before the host sleeps: fewer, longer
// sleeps cost the host less, and nobody sees a few milliseconds.
constexpr std::chrono::nanoseconds kMinSleep = std::chrono::milliseconds(4);
// Behind the wall clock by more than this (the host was busy or suspended): the lost time is
// given up instead of being caught up in a burst.
constexpr machine::Duration kMaxLag = machine::milliseconds(250);

}  // namespace

LiveClock::LiveClock(machine::Machine& machine) : machine_(machine) {}

LiveClock::~LiveClock() {
    stop();
}

std::unique_ptr<LiveClock> LiveClock::start(machine::Machine& machine, const HostOptions& options,
                                            const std::string& title, std::string* error) {
    std::unique_ptr<LiveClock> clock(new LiveClock(machine));
    if (!options.headless) {
        clock->window_ = Window::open(title, options.scale, options.smooth, error);
        if (!clock->window_) {
            return nullptr;
        }
    }
    clock->wall_base_ = std::chrono::steady_clock::now();
    clock->machine_base_ = machine.now();
    clock->next_frame_ = machine.now();
    machine.set_host_hook(kThrottleInterval, [self = clock.get()] { self->tick(); });
    clock->hooked_ = true;
    return clock;
}

void LiveClock::stop() {
    if (hooked_) {
        machine_.set_host_hook(kThrottleInterval, nullptr);
        hooked_ = false;
    }
    window_.reset();
}

void LiveClock::tick() {
    if (InterruptSignals::received()) {
        machine_.request_stop();
    }
    const machine::MachineTime now = machine_.now();
    if (now >= next_frame_) {
        // Frames keep the monitor's rate on average although the hook comes every millisecond.
        next_frame_ += kFrameInterval;
        if (next_frame_ <= now) {
            next_frame_ = now + kFrameInterval;
        }
        if (window_) {
            window_->pump_events(machine_);
            machine::compose_frame(machine_, *frame_);
            window_->present(*frame_);
        }
        if (on_frame_) {
            on_frame_();
        }
    }
    const auto wall_elapsed = std::chrono::steady_clock::now() - wall_base_;
    const machine::Duration machine_elapsed = now - machine_base_;
    const auto ahead = std::chrono::duration_cast<std::chrono::nanoseconds>(machine_elapsed) -
                       std::chrono::duration_cast<std::chrono::nanoseconds>(wall_elapsed);
    if (ahead >= kMinSleep) {
        std::this_thread::sleep_for(ahead);
    } else if (-ahead > std::chrono::duration_cast<std::chrono::nanoseconds>(kMaxLag)) {
        wall_base_ = std::chrono::steady_clock::now();
        machine_base_ = now;
    }
}

}  // namespace host
