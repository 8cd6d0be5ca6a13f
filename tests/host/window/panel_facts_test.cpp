// Whether the panel shows an input on, from the board's readings of it: off within a rotation
// once the program leaves it, on through a rotation that grows by a channel.
#include <gtest/gtest.h>

#include "host/window/panel_facts.h"

namespace host {
namespace {

using machine::milliseconds;

struct OnCase {
    const char* name;
    bool converted;
    machine::Duration interval;  // 0: not known yet
    machine::Duration ago;       // since the last conversion
    bool on;
};

class InputOn : public ::testing::TestWithParam<OnCase> {};

TEST_P(InputOn, FollowsTheProgramsRotation) {
    const OnCase& c = GetParam();
    const machine::MachineTime now = machine::after_power_on(machine::seconds(10));
    machine::InputReadings readings;
    readings.converted = c.converted;
    readings.conversions = c.converted ? 10 : 0;
    readings.interval = c.interval;
    readings.last_at = now - c.ago;
    EXPECT_EQ(input_on(readings, now), c.on);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InputOn,
    ::testing::Values(
        OnCase{"eight_on_due_now", true, milliseconds(8), milliseconds(8), true},
        OnCase{"eight_on_a_little_late", true, milliseconds(8), milliseconds(14), true},
        OnCase{"eight_on_left", true, milliseconds(8), milliseconds(15), false},
        OnCase{"seven_grown_to_eight", true, milliseconds(7), milliseconds(8), true},
        OnCase{"one_grown_to_two", true, milliseconds(1), milliseconds(2), true},
        OnCase{"one_left", true, milliseconds(1), milliseconds(4), false},
        OnCase{"interval_not_known_yet", true, machine::Duration{}, milliseconds(100), true},
        OnCase{"interval_not_known_and_left", true, machine::Duration{}, milliseconds(101), false},
        OnCase{"never_converted", false, machine::Duration{}, machine::Duration{}, false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace host
