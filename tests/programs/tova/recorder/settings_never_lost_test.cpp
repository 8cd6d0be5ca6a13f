// The settings survive a fault or a kill at every file call of the save: the next start loads
// the complete old settings or the complete new ones, never the defaults, and no handle stays
// open. A start that finds a complete "TOVA.$$$" and no "TOVA.BCF" takes it and keeps it.
#include <gtest/gtest.h>

#include <string>

#include "programs/tova/recorder/settings_fixture.h"
#include "recorder/settings.h"

namespace tova::testing {
namespace {

using Call = machine::Dos::FileCall;
using Critical = machine::Dos::CriticalError;

constexpr std::uint16_t kOldSpeed = 3;
constexpr std::uint16_t kNewSpeed = 20;
constexpr std::uint16_t kDefaultSpeed = 8;

enum class Fault { disk_full, write_failure, not_ready, write_protected };
enum class Expect { old_settings, new_settings };

struct SaveFaultCase {
    Call call;
    Fault fault;
    Expect expect;
};

std::string case_name(const ::testing::TestParamInfo<SaveFaultCase>& info) {
    static const char* kFaults[] = {"disk_full", "write_failure", "not_ready", "write_protected"};
    return std::string(machine::Dos::call_name(info.param.call)) + "_" +
           kFaults[static_cast<int>(info.param.fault)];
}

class SettingsSaveCallFault : public SettingsFixture,
                              public ::testing::WithParamInterface<SaveFaultCase> {
  protected:
    // A first run that saves speed 3, a second that loads it and saves speed 20 under `arm`.
    machine::Machine& second_run_with_new_settings() {
        start();
        settings.speed_index = kOldSpeed;
        save_settings();
        machine::Machine& m = start();
        load_settings();
        EXPECT_EQ(settings.speed_index, kOldSpeed);
        settings.speed_index = kNewSpeed;
        return m;
    }
    std::uint16_t speed_at_next_start() {
        start();
        load_settings();
        return settings.speed_index;
    }
};

void arm(machine::Dos& dos, const SaveFaultCase& c) {
    switch (c.fault) {
        case Fault::disk_full:
            dos.set_free_bytes(40);
            break;
        case Fault::write_failure:
            dos.set_write_failure(true);
            break;
        case Fault::not_ready:
            dos.inject_critical_error(Critical::not_ready, c.call);
            break;
        case Fault::write_protected:
            dos.inject_critical_error(Critical::write_protected, c.call);
            break;
    }
}

TEST_P(SettingsSaveCallFault, NextStartHasTheOldOrTheNewSettings) {
    const SaveFaultCase c = GetParam();
    machine::Machine& m = second_run_with_new_settings();
    arm(m.dos(), c);
    EXPECT_NO_THROW(save_settings());
    EXPECT_EQ(m.dos().open_file_count(), 0U);
    EXPECT_EQ(m.dos().termination(), machine::Dos::Termination::running);
    EXPECT_EQ(m.dos().stdout_bytes(), "");
    const std::uint16_t expected = c.expect == Expect::old_settings ? kOldSpeed : kNewSpeed;
    EXPECT_EQ(speed_at_next_start(), expected);
    EXPECT_EQ(read_bytes(program_dir() / "TOVA.BCF").size(), 73U) << "a complete file in place";
    EXPECT_EQ(machine_->dos().open_file_count(), 0U);
}

// Disk full and a failing write reach only the write; a critical error fails the call it meets.
// A fault before the delete keeps the old file; one at the rename leaves the new settings under
// "TOVA.$$$", which the next start takes.
INSTANTIATE_TEST_SUITE_P(
    EveryCallTimesEveryFault, SettingsSaveCallFault,
    ::testing::Values(SaveFaultCase{Call::create, Fault::not_ready, Expect::old_settings},
                      SaveFaultCase{Call::create, Fault::write_protected, Expect::old_settings},
                      SaveFaultCase{Call::write, Fault::disk_full, Expect::old_settings},
                      SaveFaultCase{Call::write, Fault::write_failure, Expect::old_settings},
                      SaveFaultCase{Call::write, Fault::not_ready, Expect::old_settings},
                      SaveFaultCase{Call::write, Fault::write_protected, Expect::old_settings},
                      SaveFaultCase{Call::close, Fault::not_ready, Expect::old_settings},
                      SaveFaultCase{Call::close, Fault::write_protected, Expect::old_settings},
                      SaveFaultCase{Call::remove, Fault::not_ready, Expect::old_settings},
                      SaveFaultCase{Call::remove, Fault::write_protected, Expect::old_settings},
                      SaveFaultCase{Call::rename, Fault::not_ready, Expect::new_settings},
                      SaveFaultCase{Call::rename, Fault::write_protected, Expect::new_settings}),
    case_name);

// The save's file calls in order: create, write, close, delete, rename. Killed after each, the
// next start has the old settings until the delete, the new ones from then on.
TEST_F(SettingsFixture, KilledAfterEachCallOfTheSaveTheNextStartLosesNothing) {
    const std::uint16_t expected[] = {kOldSpeed, kOldSpeed, kOldSpeed, kNewSpeed, kNewSpeed};
    for (std::uint32_t calls = 1; calls <= 5; ++calls) {
        fs::remove(program_dir() / "TOVA.BCF");
        fs::remove(program_dir() / "TOVA.$$$");
        start();
        settings.speed_index = kOldSpeed;
        save_settings();
        machine::Machine& m = start();
        load_settings();
        settings.speed_index = kNewSpeed;
        m.dos().end_process_after(calls);
        EXPECT_THROW(save_settings(), machine::ProcessExit) << calls;
        EXPECT_EQ(m.dos().termination(), machine::Dos::Termination::killed);
        EXPECT_EQ(m.dos().open_file_count(), 0U);
        start();
        load_settings();
        EXPECT_EQ(settings.speed_index, expected[calls - 1]) << "killed after call " << calls;
    }
}

// The start that takes "TOVA.$$$" is itself killed after each of its calls (open, read, close,
// rename): the start after it still finds the new settings.
TEST_F(SettingsFixture, KilledWhileTakingTheTemporaryFileTheNextStartStillHasIt) {
    for (std::uint32_t calls = 1; calls <= 4; ++calls) {
        start();
        settings.speed_index = kNewSpeed;
        save_settings();
        fs::rename(program_dir() / "TOVA.BCF", program_dir() / "TOVA.$$$");
        machine::Machine& m = start();
        // The first open, of TOVA.BCF, finds nothing; the count starts at the temporary file.
        m.dos().end_process_after(calls + 1);
        EXPECT_THROW(load_settings(), machine::ProcessExit) << calls;
        start();
        load_settings();
        EXPECT_EQ(settings.speed_index, kNewSpeed) << "killed after call " << calls;
        EXPECT_TRUE(fs::exists(program_dir() / "TOVA.BCF"));
        EXPECT_FALSE(fs::exists(program_dir() / "TOVA.$$$"));
    }
}

TEST_F(SettingsFixture, CompleteTemporaryFileWithoutTheSettingsFileIsTakenAndKept) {
    start();
    settings.speed_index = kNewSpeed;
    save_settings();
    const std::string saved = read_bytes(program_dir() / "TOVA.BCF");
    fs::rename(program_dir() / "TOVA.BCF", program_dir() / "TOVA.$$$");
    start();
    load_settings();
    EXPECT_EQ(settings.speed_index, kNewSpeed);
    EXPECT_EQ(read_bytes(program_dir() / "TOVA.BCF"), saved);
    EXPECT_FALSE(fs::exists(program_dir() / "TOVA.$$$"));
}

// A short "TOVA.$$$" is what a save killed while writing leaves: not settings. Beside a
// "TOVA.BCF" even a complete one is ignored, the file in place being the one to trust.
TEST_F(SettingsFixture, TemporaryFileIsTakenOnlyWhenCompleteAndAlone) {
    struct Case {
        std::size_t temporary_bytes;
        bool settings_file;
        std::uint16_t expected;
    };
    for (const Case c : {Case{72, false, kDefaultSpeed}, Case{0, false, kDefaultSpeed},
                         Case{73, true, kOldSpeed}}) {
        fs::remove(program_dir() / "TOVA.BCF");
        start();
        settings.speed_index = kNewSpeed;
        save_settings();
        const std::string bytes = read_bytes(program_dir() / "TOVA.BCF");
        write_bytes(program_dir() / "TOVA.$$$", bytes.substr(0, c.temporary_bytes));
        fs::remove(program_dir() / "TOVA.BCF");
        if (c.settings_file) {
            start();
            settings.speed_index = kOldSpeed;
            save_settings();
            write_bytes(program_dir() / "TOVA.$$$", bytes);
        }
        start();
        load_settings();
        EXPECT_EQ(settings.speed_index, c.expected) << c.temporary_bytes << " " << c.settings_file;
        EXPECT_TRUE(fs::exists(program_dir() / "TOVA.$$$")) << "not taken, left as it was";
        fs::remove(program_dir() / "TOVA.$$$");
    }
}

// Two host files that are one DOS name: neither is loaded, the save refuses to delete and keeps
// both, and DOS says why.
TEST_F(SettingsFixture, CaseTwinsAreNeitherLoadedNorReplaced) {
    const std::string upper_file(73, '\x01');
    write_bytes(program_dir() / "TOVA.BCF", upper_file);
    write_bytes(program_dir() / "tova.bcf", "x");
    machine::Machine& m = start();
    load_settings();
    EXPECT_EQ(settings.speed_index, kDefaultSpeed);
    save_settings();
    EXPECT_EQ(read_bytes(program_dir() / "TOVA.BCF"), upper_file);
    EXPECT_EQ(read_bytes(program_dir() / "tova.bcf"), "x");
    EXPECT_FALSE(fs::exists(program_dir() / "TOVA.$$$"));
    ASSERT_FALSE(m.dos().refusals().empty());
    EXPECT_NE(m.dos().refusals()[0].find("one DOS name"), std::string::npos);
}

}  // namespace
}  // namespace tova::testing
