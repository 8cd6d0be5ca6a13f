// The run's events as the browser view reads them from another thread: the log's last lines and
// the alarms raised now, and a mark and an alarm's change at their machine times.
#include <gtest/gtest.h>

#include <thread>

#include "host/events/run_events.h"
#include "support/test_machine.h"

namespace {

machine::Conversion conversion_at(std::int64_t ms, std::uint8_t code) {
    return {machine::after_power_on(machine::milliseconds(ms)), 0, code};
}

TEST(RunEvents, ReadersSeeTheRaisedAlarmsAndTheLastLines) {
    machine::Machine machine(test_support::without_board());
    std::string error;
    host::EventSettings settings;
    settings.alarms.push_back(*host::parse_alarm("ch1>4.5V", host::AlarmInputs{}, &error));
    settings.alarms.push_back(*host::parse_alarm("ch1>2V,band=1V", host::AlarmInputs{}, &error));
    std::unique_ptr<host::RunEvents> events =
        host::RunEvents::start(settings, machine, "tova", &error);
    ASSERT_TRUE(events) << error;
    std::vector<std::pair<std::int64_t, std::string>> marks;
    events->set_recording_mark([&marks](machine::MachineTime at, const std::string& text) {
        marks.emplace_back(machine::picoseconds_since_power_on(at) / 1'000'000'000, text);
    });

    events->conversion_completed(conversion_at(5, 240));
    EXPECT_EQ(events->raised_alarms(), (std::vector<std::string>{"ch1 > 4.50 V", "ch1 > 2.00 V"}));
    events->conversion_completed(conversion_at(6, 100));  // 1.96 V: within the second's band
    EXPECT_EQ(events->raised_alarms(), std::vector<std::string>{"ch1 > 2.00 V"});
    events->mark(machine::after_power_on(machine::milliseconds(7)), "valve opened", "window");

    EXPECT_EQ(marks, (std::vector<std::pair<std::int64_t, std::string>>{
                         {5, "alarm ch1 > 4.50 V raised (4.71 V)"},
                         {5, "alarm ch1 > 2.00 V raised (4.71 V)"},
                         {6, "alarm ch1 > 4.50 V cleared (1.96 V)"},
                         {7, "valve opened"}}));
    const std::vector<host::EventLogLine> lines = events->log().recent(1);
    ASSERT_EQ(lines.size(), 4U);
    EXPECT_EQ(lines[0].number, 2U);
    EXPECT_EQ(lines[3].text, R"({"t":0.007,"event":"mark","text":"valve opened","from":"window"})");
    // A mark from another thread waits for the machine's next poll.
    std::thread([&events] { events->request_mark("from afar", "browser"); }).join();
    EXPECT_EQ(marks.size(), 4U);
    events->poll();
    ASSERT_EQ(marks.size(), 5U);
    EXPECT_EQ(marks.back().second, "from afar");
    EXPECT_TRUE(events->finish("stopped", &error)) << error;
    EXPECT_FALSE(events->stopped_by_alarm());
}

}  // namespace
