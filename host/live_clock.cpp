#include "host/live_clock.h"

#include "host/interrupt_signals.h"
#include "host/window.h"
#include "machine/graphics/compose.h"

namespace host {

namespace {

// How often the host looks at the wall clock, in machine time.
constexpr machine::Duration kThrottleInterval = machine::milliseconds(1);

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
    machine::MachineTime first_frame = machine.now();
    if (clock->window_) {
        // The first picture, before the wall clock starts to count: mapping a new window takes
        // the host tens of milliseconds that the machine should not have to catch up.
        clock->window_->pump_events(machine);
        machine::compose_frame(machine, *clock->frame_);
        clock->window_->present(*clock->frame_);
        first_frame += FramePacer::kFrameInterval;
    }
    clock->throttle_.emplace(host_wall_clock(), machine.now());
    clock->frames_.emplace(first_frame);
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
    if (frames_->due(now)) {
        if (window_) {
            window_->pump_events(machine_);
            machine::compose_frame(machine_, *frame_);
            window_->present(*frame_);
        }
        if (on_frame_) {
            on_frame_();
        }
    }
    throttle_->pace(now);
}

}  // namespace host
