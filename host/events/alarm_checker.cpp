/*
 * Follows each alarm through normal, pending and raised as conversions arrive, and words the
 * result for the title and the panel. check() looks only at the alarms listed for the conversion's
 * input and reads their precomputed tables by code, so no voltage is worked out per conversion.
 * State and the active count are updated before the sink is called, so a sink that queries the
 * checker sees the new values.
 */
#include "host/events/alarm_checker.h"

namespace host {

std::size_t AlarmChecker::add(Alarm alarm) {
    const std::size_t n = alarms_.size();
    // at() throws for an input above 7, before the alarm is stored.
    by_input_.at(alarm.input).push_back(n);
    alarms_.push_back(Watched{std::move(alarm)});
    return n;
}

void AlarmChecker::check(const machine::Conversion& conversion) {
    if (conversion.input >= by_input_.size()) {
        return;
    }
    for (const std::size_t n : by_input_[conversion.input]) {
        // This reference and the loop's iterator must stay valid across the sink call, so the sink
        // must not call add().
        Watched& w = alarms_[n];
        const bool beyond = w.alarm.beyond[conversion.code];
        switch (w.state) {
            case State::normal:
                if (!beyond) {
                    break;
                }
                w.beyond_since = conversion.sampled_at;
                w.state = State::pending;
                // Falling through lets an alarm with a delay of 0 be raised by the first
                // conversion beyond its limit.
                [[fallthrough]];
            case State::pending:
                if (!beyond) {
                    w.state = State::normal;
                } else if (conversion.sampled_at - w.beyond_since >= w.alarm.delay) {
                    w.state = State::raised;
                    ++active_;
                    sink_(AlarmChange{n, true, conversion.sampled_at, conversion.code});
                }
                break;
            case State::raised:
                // Clearing has its own table, so a code that is no longer beyond can still leave
                // the alarm raised within the dead band.
                if (w.alarm.clears[conversion.code]) {
                    w.state = State::normal;
                    --active_;
                    sink_(AlarmChange{n, false, conversion.sampled_at, conversion.code});
                }
                break;
        }
    }
}

std::string alarms_title_text(const AlarmChecker& checker) {
    const std::size_t active = checker.active();
    if (active == 0) {
        return {};
    }
    return " - " + std::to_string(active) + (active == 1 ? " alarm" : " alarms");
}

std::string alarms_panel_text(const AlarmChecker& checker) {
    if (checker.active() == 0) {
        const std::size_t set = checker.size();
        return set == 0 ? "none" : std::to_string(set) + " set, none raised";
    }
    std::string text;
    // Raised alarms are listed in the order they were added.
    for (std::size_t n = 0; n < checker.size(); ++n) {
        if (checker.raised(n)) {
            text += (text.empty() ? "" : ", ") + checker.alarm(n).limit_text();
        }
    }
    return text + " raised";
}

std::string alarm_sides(const AlarmChecker& checker, std::size_t input) {
    bool above = false;
    bool below = false;
    for (std::size_t n = 0; n < checker.size(); ++n) {
        if (checker.raised(n) && checker.alarm(n).input == input) {
            (checker.alarm(n).side == AlarmWords::Side::above ? above : below) = true;
        }
    }
    // Several alarms on one side still give a single sign, and none raised gives an empty text.
    return std::string(below ? "<" : "") + (above ? ">" : "");
}

}  // namespace host
