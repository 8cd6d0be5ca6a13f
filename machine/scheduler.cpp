#include "machine/scheduler.h"

namespace machine {

Scheduler::EventId Scheduler::add_event(std::string name, Callback callback) {
    events_.push_back(Event{std::move(name), std::move(callback), MachineTime{}, false});
    return static_cast<EventId>(events_.size() - 1);
}

void Scheduler::schedule(EventId id, MachineTime deadline) {
    events_[id].deadline = deadline;
    events_[id].scheduled = true;
    recompute_next_deadline();
}

void Scheduler::cancel(EventId id) {
    events_[id].scheduled = false;
    recompute_next_deadline();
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
    for (;;) {
        const MachineTime now = this->now();
        Event* due = nullptr;
        for (Event& event : events_) {
            if (event.scheduled && event.deadline <= now &&
                (due == nullptr || event.deadline < due->deadline)) {
                due = &event;
            }
        }
        if (due == nullptr) {
            return;
        }
        due->scheduled = false;
        recompute_next_deadline();
        due->callback(due->deadline);
    }
}

}  // namespace machine
