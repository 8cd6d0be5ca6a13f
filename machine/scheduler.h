// The machine's clock and its timed events in one queue of absolute deadlines. Devices read the
// time and schedule named events (the timer period, a conversion's end, a scripted key); the
// machine advances the clock at each instruction boundary, which runs every event that fell due.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "machine/machine_time.h"

namespace machine {

namespace detail {
// The time left of the current machine's scheduler (see Scheduler::bind_time_left): every
// platform call's charge is one subtraction at this one address.
inline Duration current_time_left{};
}  // namespace detail

class Scheduler {
  public:
    using EventId = std::uint32_t;
    // The callback receives the event's own deadline, which may lie before the current time.
    using Callback = std::function<void(MachineTime deadline)>;

    Scheduler() = default;
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // The count of time left moves to `cell` (the current machine's, which the platform calls
    // charge directly) and back to the scheduler's own with `unbind_time_left`.
    void bind_time_left(Duration* cell) {
        *cell = *left_;
        left_ = cell;
    }
    void unbind_time_left() {
        own_left_ = *left_;
        left_ = &own_left_;
    }

    // Registers a named event; it is not scheduled until `schedule` is called.
    EventId add_event(std::string name, Callback callback);
    // The same with the callback bound at compile time: `(object->*Method)(deadline)`, called
    // through one plain function pointer (the devices' own events, a thousand times a second).
    template <auto Method, typename Object>
    EventId add_event(std::string name, Object* object) {
        return add_bound_event(
            std::move(name),
            [](void* context, MachineTime deadline) {
                (static_cast<Object*>(context)->*Method)(deadline);
            },
            object);
    }
    void schedule(EventId id, MachineTime deadline);
    void cancel(EventId id);
    [[nodiscard]] bool is_scheduled(EventId id) const;
    [[nodiscard]] MachineTime deadline(EventId id) const;

    [[nodiscard]] MachineTime now() const { return anchor_ - *left_ - kOne; }
    // Time passes without running events (inside one instruction boundary).
    void pass(Duration elapsed) { *left_ -= elapsed; }
    // Time passes and every event that fell due runs.
    void advance(Duration elapsed) {
        *left_ -= elapsed;
        run_due();
    }

    // The earliest deadline of all scheduled events, or `far_future` when none is scheduled.
    [[nodiscard]] MachineTime next_deadline() const { return next_deadline_; }
    static constexpr MachineTime far_future = MachineTime::max();

    // A time beyond which the machine must look at more than events (its run limit), and the
    // earlier of it and the next deadline: the one time an instruction boundary compares with.
    // The same limit again changes nothing (the machine sets it at each change of the interrupt
    // flag and of the 8259's output, four times a tick).
    void set_limit(MachineTime limit) {
        if (limit == limit_) {
            return;
        }
        limit_ = limit;
        set_attention();
    }
    [[nodiscard]] MachineTime attention_at() const { return attention_at_; }
    // now() >= attention_at(): the sign of the time left, which counts down to the attention time
    // (a subtraction and a jump on its sign).
    [[nodiscard]] bool attention_due() const { return *left_ < Duration{0}; }

    // Runs, in deadline order, every event whose deadline is at or before now(). Events that a
    // callback schedules at or before now() run in the same call. Events with equal deadlines run
    // in the order they were registered.
    // Cheap when nothing is due: every instruction boundary calls it.
    void run_due() {
        if (now() >= next_deadline_) {
            run_due_events();
        }
    }

    [[nodiscard]] const std::string& name(EventId id) const { return events_[id].name; }

  private:
    using Invoke = void (*)(void* context, MachineTime deadline);
    struct Event {
        MachineTime deadline{};
        bool scheduled = false;
        Invoke invoke = nullptr;
        void* context = nullptr;
        std::string name;
        // An event added with a std::function keeps it here; `context` points at it.
        std::unique_ptr<Callback> callback;
    };
    EventId add_bound_event(std::string name, Invoke invoke, void* context);
    void run_due_events();
    void recompute_next_deadline();
    // Time is kept as what is left until the attention time, less one picosecond, so that "due"
    // is a negative count; the anchor is never before now, so that a time "at once" cannot
    // overflow the count.
    void set_attention() {
        const MachineTime at = now();
        attention_at_ = std::min(next_deadline_, limit_);
        anchor_ = std::max(attention_at_, at);
        *left_ = anchor_ - at - kOne;
    }
    static constexpr Duration kOne{1};

    Duration own_left_ = far_future - MachineTime{} - kOne;
    Duration* left_ = &own_left_;
    MachineTime anchor_ = far_future;
    std::vector<Event> events_;
    MachineTime next_deadline_ = far_future;
    MachineTime limit_ = far_future;
    MachineTime attention_at_ = far_future;
};

}  // namespace machine
