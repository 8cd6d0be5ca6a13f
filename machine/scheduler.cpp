#include "machine/scheduler.h"

namespace machine {

Scheduler::EventId Scheduler::add_event(std::string name, Callback callback) {
    events_.push_back(Event{std::move(name), std::move(callback), MachineTime{}, false});
    return static_cast<EventId>(events_.size() - 1);
}

void Scheduler::schedule(EventId id, MachineTime deadline) {
    Event& event = events_[id];
    // Only an event that held the earliest deadline and moves later needs a look at the others.
    const bool was_next = event.scheduled && event.deadline == next_deadline_;
    event.deadline = deadline;
    event.scheduled = true;
    if (was_next && deadline > next_deadline_) {
        recompute_next_deadline();
        return;
    }
    next_deadline_ = std::min(next_deadline_, deadline);
    set_attention();
}

void Scheduler::cancel(EventId id) {
    Event& event = events_[id];
    const bool was_next = event.scheduled && event.deadline == next_deadline_;
    event.scheduled = false;
    if (was_next) {
        recompute_next_deadline();
    }
}

bool Scheduler::is_scheduled(EventId id) const {
    return events_[id].scheduled;
}

MachineTime Scheduler::deadline(EventId id) const {
    return events_[id].deadline;
}

void Scheduler::recompute_next_deadline() {
    MachineTime best = far_future;
    for (const Event& event : events_) {
        if (event.scheduled && event.deadline < best) {
            best = event.deadline;
        }
    }
    next_deadline_ = best;
    set_attention();
}

void Scheduler::run_due_events() {
    // The queue holds a handful of events; a linear scan beats any heap at this size.
    // One pass finds the earliest due event and the earliest deadline of all the others.
    for (;;) {
        const MachineTime now = this->now();
        Event* due = nullptr;
        MachineTime others = far_future;
        for (Event& event : events_) {
            if (!event.scheduled) {
                continue;
            }
            if (event.deadline <= now && (due == nullptr || event.deadline < due->deadline)) {
                if (due != nullptr) {
                    others = std::min(others, due->deadline);
                }
                due = &event;
            } else {
                others = std::min(others, event.deadline);
            }
        }
        if (due == nullptr) {
            return;
        }
        due->scheduled = false;
        next_deadline_ = others;
        set_attention();
        due->callback(due->deadline);
    }
}

}  // namespace machine
