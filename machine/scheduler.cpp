#include "machine/scheduler.h"

namespace machine {

Scheduler::EventId Scheduler::add_event(std::string name, Callback callback) {
    auto held = std::make_unique<Callback>(std::move(callback));
    const EventId id = add_bound_event(
        std::move(name),
        [](void* context, MachineTime deadline) { (*static_cast<Callback*>(context))(deadline); },
        held.get());
    events_[id].callback = std::move(held);
    return id;
}

Scheduler::EventId Scheduler::add_bound_event(std::string name, Invoke invoke, void* context) {
    Event event;
    event.invoke = invoke;
    event.context = context;
    event.name = std::move(name);
    events_.push_back(std::move(event));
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
    // The queue holds a handful of events; a linear scan beats any heap at this size. The
    // earliest deadline is known, so one pass finds the event that holds it (the first
    // registered of equal ones) and the earliest deadline of all the others; the callbacks keep
    // the earliest deadline up to date through `schedule` and `cancel`.
    do {
        const MachineTime due_at = next_deadline_;
        Event* due = nullptr;
        MachineTime others = far_future;
        for (Event& event : events_) {
            if (!event.scheduled) {
                continue;
            }
            if (due == nullptr && event.deadline == due_at) {
                due = &event;
            } else {
                others = std::min(others, event.deadline);
            }
        }
        next_deadline_ = others;
        set_attention();
        if (due == nullptr) [[unlikely]] {
            continue;  // the earliest deadline was stale: `others` is the true one
        }
        due->scheduled = false;
        due->invoke(due->context, due_at);
    } while (now() >= next_deadline_);
}

}  // namespace machine
