#include "host/events/alarm_checker.h"

namespace host {

std::size_t AlarmChecker::add(Alarm alarm) {
    const std::size_t n = alarms_.size();
    by_input_.at(alarm.input).push_back(n);
    alarms_.push_back(Watched{std::move(alarm)});
    return n;
}

void AlarmChecker::check(const machine::Conversion& conversion) {
    if (conversion.input >= by_input_.size()) {
        return;
    }
    for (const std::size_t n : by_input_[conversion.input]) {
        Watched& w = alarms_[n];
        const bool beyond = w.alarm.beyond[conversion.code];
        switch (w.state) {
            case State::normal:
                if (!beyond) {
                    break;
                }
                w.beyond_since = conversion.sampled_at;
                w.state = State::pending;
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
                if (w.alarm.clears[conversion.code]) {
                    w.state = State::normal;
                    --active_;
                    sink_(AlarmChange{n, false, conversion.sampled_at, conversion.code});
                }
                break;
        }
    }
}

}  // namespace host
