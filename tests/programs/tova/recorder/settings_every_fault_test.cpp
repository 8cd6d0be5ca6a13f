// The settings over every fault at every file call of a start's load and of its save: a critical
// error either way, a full disk, failing writes, the host's EIO, EACCES, EROFS and ENOSPC, and a
// kill. Nothing is lost: the next start has the settings the run began with or the ones it saved
// from them, or, when the load could not read the file and the save was made from the defaults,
// the file the load could not read is kept beside it with its bytes, and DOS has said so.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "programs/tova/recorder/settings_fixture.h"
#include "recorder/settings.h"

namespace tova::testing {
namespace {

using Call = machine::Dos::FileCall;

constexpr std::uint16_t kOldSpeed = 3;
constexpr std::uint16_t kOldColour = 7;  // channel 1's
constexpr std::uint16_t kNewSpeed = 20;
constexpr std::uint16_t kDefaultColour = 15;

enum class Phase { load, save };
enum class Start { settings_file, interrupted_save };  // what the run finds
enum class Fault { not_ready, write_protected, disk_full, write_failure, host_error, kill };

struct FaultCase {
    Start start;
    Phase phase;
    Call call;
    int nth;  // the call's place in its phase, from 1
    Fault fault;
    int host_error = 0;
    [[nodiscard]] std::string name() const {
        static const char* kFaults[] = {"not_ready",     "write_protected", "disk_full",
                                        "write_failure", "host_error",      "killed"};
        std::string n = std::string(start == Start::settings_file ? "file_" : "interrupted_") +
                        (phase == Phase::load ? "load_" : "save_") + std::to_string(nth) + "_" +
                        machine::Dos::call_name(call) + "_" + kFaults[static_cast<int>(fault)];
        return host_error != 0 ? n + "_" + std::to_string(host_error) : n;
    }
};

// Every call of each phase, in order, as the program makes them.
std::vector<FaultCase> every_case() {
    const std::vector<Call> load_file = {Call::open, Call::read, Call::close};
    // TOVA.BCF not found, then TOVA.$$$ taken and renamed into place.
    const std::vector<Call> load_interrupted = {Call::open, Call::open, Call::read, Call::close,
                                                Call::rename};
    const std::vector<Call> save = {Call::create, Call::write, Call::close, Call::remove,
                                    Call::rename};
    std::vector<FaultCase> cases;
    for (const Start start : {Start::settings_file, Start::interrupted_save}) {
        for (const Phase phase : {Phase::load, Phase::save}) {
            const std::vector<Call>& calls =
                phase == Phase::save
                    ? save
                    : (start == Start::settings_file ? load_file : load_interrupted);
            for (std::size_t i = 0; i < calls.size(); ++i) {
                const int nth = static_cast<int>(i + 1);
                // A critical error or host error is aimed at the first call of its kind.
                const bool first_of_kind =
                    std::find(calls.begin(), calls.begin() + static_cast<long>(i), calls[i]) ==
                    calls.begin() + static_cast<long>(i);
                if (first_of_kind) {
                    for (const Fault f : {Fault::not_ready, Fault::write_protected}) {
                        cases.push_back({start, phase, calls[i], nth, f});
                    }
                    for (const int e : {EIO, EACCES, EROFS, ENOSPC}) {
                        cases.push_back({start, phase, calls[i], nth, Fault::host_error, e});
                    }
                }
                if (calls[i] == Call::write) {
                    cases.push_back({start, phase, calls[i], nth, Fault::disk_full});
                    cases.push_back({start, phase, calls[i], nth, Fault::write_failure});
                }
                cases.push_back({start, phase, calls[i], nth, Fault::kill});
            }
        }
    }
    return cases;
}

void arm(machine::Machine& m, const FaultCase& c) {
    machine::Dos& dos = m.dos();
    switch (c.fault) {
        case Fault::not_ready:
        case Fault::write_protected:
            dos.inject_critical_error(c.fault == Fault::not_ready
                                          ? machine::Dos::CriticalError::not_ready
                                          : machine::Dos::CriticalError::write_protected,
                                      c.call);
            break;
        case Fault::disk_full:
            dos.set_free_bytes(40);
            break;
        case Fault::write_failure:
            dos.set_write_failure(true);
            break;
        case Fault::host_error:
            dos.inject_host_error(c.call, c.host_error);
            break;
        case Fault::kill:
            dos.end_process_after(static_cast<std::uint32_t>(c.nth));
            break;
    }
}

class SettingsEveryFault : public SettingsFixture,
                           public ::testing::WithParamInterface<FaultCase> {};

TEST_P(SettingsEveryFault, NothingIsLost) {
    const FaultCase c = GetParam();
    // The settings the run begins with, where the start finds them.
    start();
    settings.speed_index = kOldSpeed;
    settings.channel_colour[0] = kOldColour;
    save_settings();
    const std::string old_bytes = read_bytes(program_dir() / "TOVA.BCF");
    if (c.start == Start::interrupted_save) {
        fs::rename(program_dir() / "TOVA.BCF", program_dir() / "TOVA.$$$");
    }

    machine::Machine& m = start();
    if (c.phase == Phase::load) {
        arm(m, c);
    }
    try {
        load_settings();
        settings.speed_index = kNewSpeed;
        if (c.phase == Phase::save) {
            arm(m, c);
        }
        save_settings();
    } catch (const machine::ProcessExit&) {
        EXPECT_EQ(c.fault, Fault::kill);
    }
    EXPECT_EQ(m.dos().open_file_count(), 0U);
    const std::vector<std::string> told = m.dos().refusals();

    start();
    load_settings();
    EXPECT_EQ(machine_->dos().open_file_count(), 0U);
    if (settings.channel_colour[0] == kOldColour) {
        EXPECT_TRUE(settings.speed_index == kOldSpeed || settings.speed_index == kNewSpeed)
            << settings.speed_index;
        return;
    }
    // Saved from the defaults: the file the load could not read is kept, and that was said.
    EXPECT_EQ(settings.channel_colour[0], kDefaultColour);
    EXPECT_EQ(settings.speed_index, kNewSpeed);
    const char* kept = c.start == Start::settings_file ? "TOVA.BCF.unread" : "TOVA.$$$.unread";
    EXPECT_EQ(read_bytes(program_dir() / kept), old_bytes) << kept;
    ASSERT_EQ(told.size(), 1U);
    EXPECT_NE(told[0].find(kept), std::string::npos) << told[0];
}

INSTANTIATE_TEST_SUITE_P(EveryCall, SettingsEveryFault, ::testing::ValuesIn(every_case()),
                         [](const auto& param_info) { return param_info.param.name(); });

}  // namespace
}  // namespace tova::testing
