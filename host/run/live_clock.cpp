#include "host/run/live_clock.h"

#include <cstdio>

#include "host/common/messages.h"
#include "host/common/run_state.h"
#include "host/outputs/dumps.h"
#include "host/run/interrupt_signals.h"
#include "host/window/window.h"
#include "machine/graphics/frame_composer.h"

namespace host {

namespace {

// How often the host looks at the wall clock, in machine time.
constexpr machine::Duration kThrottleInterval = machine::milliseconds(1);
// The panel and the title are looked at every few frames (about 9 times a second), which is
// often enough to read and keeps their cost small.
constexpr int kFramesPerRefresh = 6;
// The window's events are read every other frame (28 times a second): each read is a round of
// calls on the display's connection, and a key is still taken within 36 ms.
constexpr int kFramesPerEvents = 2;

}  // namespace

LiveClock::LiveClock(machine::Machine& machine, std::string program_name, InfoPanel& panel)
    : machine_(machine), program_name_(std::move(program_name)), panel_(panel) {}

LiveClock::~LiveClock() {
    stop();
}

std::unique_ptr<LiveClock> LiveClock::start(machine::Machine& machine, const HostOptions& options,
                                            const std::string& program_name, InfoPanel& panel,
                                            std::string* error) {
    std::unique_ptr<LiveClock> clock(new LiveClock(machine, program_name, panel));
    if (!options.headless) {
        clock->title_ = window_title(program_name, machine, std::nullopt);
        clock->window_ = Window::open(
            WindowRequest{clock->title_, options.scale, options.smooth, panel.shown()}, error);
        if (!clock->window_) {
            return nullptr;
        }
        if (!clock->window_->warning().empty()) {
            tell(clock->window_->warning());
        }
        clock->window_->on_host_key(
            [self = clock.get()](HostKey key) { self->handle_host_key(key); });
        clock->window_->use_prompt(&clock->prompt_, [self = clock.get()](const std::string& text) {
            if (self->events_ != nullptr) {
                // At the moment the key asked for it, not when the typing ended.
                self->events_->mark(self->prompt_opened_at_, text, "window");
            }
        });
    }
    machine::MachineTime first_frame = machine.now();
    panel.sample_speed(host_wall_clock().now(), machine.now());
    if (clock->window_) {
        // The first picture, before the wall clock starts to count: mapping a new window takes
        // the host tens of milliseconds that the machine should not have to catch up.
        clock->window_->pump_events(machine);
        clock->show_frame(std::nullopt);
        first_frame += FramePacer::kFrameInterval;
    }
    clock->throttle_.emplace(host_wall_clock(), machine.now());
    clock->frames_.emplace(first_frame);
    machine.set_host_hook(kThrottleInterval, [self = clock.get()] { self->tick(); });
    clock->hooked_ = true;
    return clock;
}

void LiveClock::finish(const RunOutcome& outcome) {
    if (window_) {
        show_frame(outcome);
    }
}

void LiveClock::stop() {
    if (hooked_) {
        machine_.set_host_hook(kThrottleInterval, nullptr);
        hooked_ = false;
    }
    window_.reset();
}

void LiveClock::handle_host_key(HostKey key) {
    switch (key) {
        case HostKey::toggle_panel:
            panel_.toggle();
            break;
        case HostKey::reset_min_max:
            if (machine::AdDaBoard* board = machine_.board()) {
                board->reset_readings();
            }
            break;
        case HostKey::screenshot:
            write_timed_screenshot(machine_, program_name_);
            break;
        case HostKey::mark:
            prompt_.open();
            prompt_opened_at_ = machine_.now();
            break;
    }
    frames_since_refresh_ = kFramesPerRefresh;  // show the change at once
}

void LiveClock::show_frame(const std::optional<RunOutcome>& outcome) {
    if (outcome.has_value() || ++frames_since_refresh_ >= kFramesPerRefresh) {
        frames_since_refresh_ = 0;
        if (panel_.shown()) {
            panel_.update(machine_, outcome);
        }
        // The board may have moved (a script's `board address`), and the run may have ended.
        std::string title = window_title(program_name_, machine_, outcome);
        if (events_ != nullptr) {
            title += alarms_title_text(events_->alarms());
        }
        if (prompt_.is_open() && !outcome.has_value()) {
            title = program_name_ + " - " + prompt_.title_text();
        }
        if (title != title_) {
            title_ = std::move(title);
            window_->set_title(title_);
        }
    }
    const std::optional<machine::FrameRect> changed = composer_.update(machine_, *frame_);
    window_->present_changed(*frame_, changed, panel_.shown() ? &panel_.image() : nullptr,
                             &composer_.last_move());
    if (on_picture_) {
        on_picture_(*frame_, changed);
    }
}

void LiveClock::tick() {
    if (InterruptSignals::received()) {
        machine_.request_stop();
    }
    const machine::MachineTime now = machine_.now();
    if (frames_->due(now)) {
        panel_.sample_speed(host_wall_clock().now(), now);
        if (window_) {
            if (++frames_since_events_ >= kFramesPerEvents) {
                frames_since_events_ = 0;
                window_->pump_events(machine_);
            }
            show_frame(std::nullopt);
        } else if (on_picture_) {
            const bool compose = !picture_wanted_ || picture_wanted_();
            on_picture_(*frame_, compose ? composer_.update(machine_, *frame_) : std::nullopt);
        }
        if (on_frame_) {
            on_frame_();
        }
    }
    throttle_->pace(now);
}

}  // namespace host
