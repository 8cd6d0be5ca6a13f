// The alarms of a run, checked on every conversion of their input in machine time. An alarm is
// raised once its input has stayed beyond the limit for its delay, counted from the conversion
// that first went beyond to the one that completes the delay; a conversion back within the limit
// before then starts the count anew, so a spike shorter than the delay raises nothing. A raised
// alarm clears at the first conversion past its dead band.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/events/alarm_words.h"
#include "machine/board/conversion_listener.h"
#include "machine/machine_time.h"

namespace host {

struct AlarmChange {
    std::size_t alarm = 0;      // its place in the checker
    bool raised = false;        // else cleared
    machine::MachineTime at{};  // the conversion's sampled time
    std::uint8_t code = 0;
};

class AlarmChecker {
  public:
    using ChangeSink = std::function<void(const AlarmChange&)>;

    explicit AlarmChecker(ChangeSink sink) : sink_(std::move(sink)) {}

    // Checked from the next conversion on; returns the alarm's place.
    std::size_t add(Alarm alarm);
    // Looks at one conversion; tells the sink of each alarm it raises or clears.
    void check(const machine::Conversion& conversion);

    [[nodiscard]] std::size_t size() const { return alarms_.size(); }
    [[nodiscard]] const Alarm& alarm(std::size_t n) const { return alarms_[n].alarm; }
    [[nodiscard]] bool raised(std::size_t n) const { return alarms_[n].state == State::raised; }
    // How many are raised now.
    [[nodiscard]] std::size_t active() const { return active_; }

  private:
    enum class State : std::uint8_t { normal, pending, raised };
    struct Watched {
        Alarm alarm;
        State state = State::normal;
        machine::MachineTime beyond_since{};  // while pending
    };

    ChangeSink sink_;
    std::vector<Watched> alarms_;
    std::array<std::vector<std::size_t>, 8> by_input_;
    std::size_t active_ = 0;
};

// " - 2 alarms" for the window's title while alarms are raised, else empty.
std::string alarms_title_text(const AlarmChecker& checker);
// The panel's line: "ch1 > 4.50 V raised, ch2 < 1.00 V" for the raised ones, or how many are set.
std::string alarms_panel_text(const AlarmChecker& checker);
// ">" when a high alarm of board input `input` is raised, "<" for a low one, "<>" for both.
std::string alarm_sides(const AlarmChecker& checker, std::size_t input);

}  // namespace host
