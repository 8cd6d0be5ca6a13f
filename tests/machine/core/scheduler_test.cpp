/*
 * Moves simulated time by hand and checks which events run, and when. An event is registered once
 * for an id, then given a deadline through that id; advance() runs what has fallen due and passes
 * each callback its deadline. A deadline is used up when its event runs, so a periodic event has
 * to schedule itself again. The last test covers the conversion from clock cycles to time.
 */
#include "machine/scheduler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace machine {
namespace {

TEST(Scheduler, RunsDueEventsInDeadlineOrderAndPassesTheirOwnDeadline) {
    Scheduler scheduler;
    std::vector<std::pair<std::string, MachineTime>> ran;
    const auto a = scheduler.add_event("a", [&](MachineTime d) { ran.emplace_back("a", d); });
    const auto b = scheduler.add_event("b", [&](MachineTime d) { ran.emplace_back("b", d); });
    scheduler.schedule(a, after_power_on(microseconds(30)));
    scheduler.schedule(b, after_power_on(microseconds(10)));

    scheduler.advance(after_power_on(microseconds(5)) - scheduler.now());
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(scheduler.next_deadline() - kPowerOn, microseconds(10));

    // advance() takes a span, not a target time, hence the subtraction: here 100 - 5 = 95
    // microseconds. That one call runs both events, and each is given its own deadline, 10 or 30,
    // rather than 100.
    scheduler.advance(after_power_on(microseconds(100)) - scheduler.now());
    ASSERT_EQ(ran.size(), 2U);
    EXPECT_EQ(ran[0], std::make_pair(std::string("b"), after_power_on(microseconds(10))));
    EXPECT_EQ(ran[1], std::make_pair(std::string("a"), after_power_on(microseconds(30))));
    EXPECT_EQ(scheduler.next_deadline(), Scheduler::far_future);
}

TEST(Scheduler, PeriodicEventCatchesUpWithoutDrift) {
    Scheduler scheduler;
    int count = 0;
    // Declared ahead of add_event() because the callback captures it by reference and needs the id
    // to reschedule itself.
    Scheduler::EventId tick = 0;
    tick = scheduler.add_event("tick", [&](MachineTime d) {
        ++count;
        // Counting from the deadline d keeps the period exact however far one advance() reaches.
        // The single 10 ms step runs the deadlines 1 to 10, the last one falling right at its end,
        // and leaves 11.
        scheduler.schedule(tick, d + milliseconds(1));
    });
    scheduler.schedule(tick, after_power_on(milliseconds(1)));
    scheduler.advance(after_power_on(milliseconds(10)) - scheduler.now());
    EXPECT_EQ(count, 10);
    EXPECT_EQ(scheduler.deadline(tick) - kPowerOn, milliseconds(11));
}

TEST(Scheduler, CancelledEventDoesNotRun) {
    Scheduler scheduler;
    bool ran = false;
    const auto id = scheduler.add_event("x", [&](MachineTime) { ran = true; });
    scheduler.schedule(id, after_power_on(microseconds(1)));
    scheduler.cancel(id);
    scheduler.advance(after_power_on(seconds(1)) - scheduler.now());
    EXPECT_FALSE(ran);
    EXPECT_FALSE(scheduler.is_scheduled(id));
}

// The earliest deadline follows every change: an event moved later or cancelled while it held
// it hands it to the next, equal deadlines included.
TEST(Scheduler, NextDeadlineFollowsReschedulesAndCancels) {
    Scheduler scheduler;
    const auto a = scheduler.add_event("a", [](MachineTime) {});
    const auto b = scheduler.add_event("b", [](MachineTime) {});
    const auto c = scheduler.add_event("c", [](MachineTime) {});
    const auto at = [](int us) { return after_power_on(microseconds(us)); };
    struct Step {
        enum class Op { schedule, cancel } op;
        Scheduler::EventId id;
        int us;
        int next_us;  // -1: nothing scheduled
    };
    using Op = Step::Op;
    // Scheduling an event again replaces its deadline. After a moves from 10 to 30, c still holds
    // 10; once c moves to 25, b's 20 is the earliest. The last step cancels an event that is no
    // longer scheduled, which changes nothing.
    const std::vector<Step> steps{
        {Op::schedule, a, 10, 10}, {Op::schedule, b, 20, 10}, {Op::schedule, c, 10, 10},
        {Op::schedule, a, 30, 10}, {Op::schedule, c, 25, 20}, {Op::cancel, b, 0, 25},
        {Op::schedule, b, 5, 5},   {Op::cancel, a, 0, 5},     {Op::schedule, b, 40, 25},
        {Op::cancel, c, 0, 40},    {Op::cancel, b, 0, -1},    {Op::cancel, b, 0, -1},
    };
    for (const Step& step : steps) {
        if (step.op == Op::schedule) {
            scheduler.schedule(step.id, at(step.us));
        } else {
            scheduler.cancel(step.id);
        }
        const MachineTime expected = step.next_us < 0 ? Scheduler::far_future : at(step.next_us);
        EXPECT_EQ(scheduler.next_deadline(), expected) << scheduler.name(step.id) << " " << step.us;
        EXPECT_EQ(scheduler.attention_at(), expected);
    }
}

// The whole count is converted at once and the fraction of a picosecond dropped. Rounding each run
// of 2458 cycles first would lose about 0.4 ps a million times over.
TEST(MachineTime, ClockCyclesAreExactOverLongRuns) {
    // 2458 cycles of 2.4576 MHz, a million times, is exactly 1000.16276041... s.
    EXPECT_EQ(clock_cycles(2458LL * 1'000'000, 2'457'600).count(), 1'000'162'760'416'666LL);
    EXPECT_EQ(clock_cycles(1997, 1'996'800), picoseconds(1'000'100'160));
}

}  // namespace
}  // namespace machine
