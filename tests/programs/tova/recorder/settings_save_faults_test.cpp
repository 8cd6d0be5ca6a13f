#include <gtest/gtest.h>

#include <string>

#include "acquisition/acquisition.h"
#include "recorder/settings.h"
#include "programs/tova/recorder/settings_fixture.h"

namespace tova::testing {
namespace {

const std::string kOldFile(73, '\x01');

enum class Fault { disk_full, write_failure, not_ready_on_create };

struct FaultCase {
    const char* name;
    Fault fault;
};

class SettingsSaveFault : public SettingsFixture,
                          public ::testing::WithParamInterface<FaultCase> {};

// A save that cannot complete keeps the previous file whole, leaves no temporary file, says
// nothing, and returns to its caller (the way out goes on to stop the sampling).
TEST_P(SettingsSaveFault, KeepsThePreviousFileWhole) {
    write_bytes(program_dir() / "TOVA.BCF", kOldFile);
    machine::Machine& m = start();
    load_settings();
    settings.speed_index = 2;
    switch (GetParam().fault) {
        case Fault::disk_full:
            m.dos().set_free_bytes(40);
            break;
        case Fault::write_failure:
            m.dos().set_write_failure(true);
            break;
        case Fault::not_ready_on_create:
            m.dos().inject_critical_error(machine::Dos::CriticalError::not_ready);
            break;
    }
    EXPECT_NO_THROW(save_settings());
    EXPECT_EQ(read_bytes(program_dir() / "TOVA.BCF"), kOldFile);
    m.dos().set_free_bytes(std::nullopt);
    m.dos().set_write_failure(false);
    EXPECT_FALSE(fs::exists(program_dir() / "TOVA.$$$"));
    EXPECT_EQ(m.dos().stdout_bytes(), "");
    EXPECT_EQ(m.dos().open_file_count(), 0U);
    EXPECT_EQ(m.dos().termination(), machine::Dos::Termination::running);
}

INSTANTIATE_TEST_SUITE_P(Faults, SettingsSaveFault,
                         ::testing::Values(FaultCase{"disk_full", Fault::disk_full},
                                           FaultCase{"write_failure", Fault::write_failure},
                                           FaultCase{"not_ready", Fault::not_ready_on_create}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(SettingsFixture, CriticalErrorDuringSaveFailsTheCallInsteadOfAborting) {
    machine::Machine& m = start();
    const platform::FarPointer boot24 = m.vector(0x24);
    m.dos().inject_critical_error(machine::Dos::CriticalError::write_protected);
    EXPECT_NO_THROW(save_settings());
    EXPECT_NE(m.vector(0x24), boot24) << "the program's own critical-error handler";
    EXPECT_EQ(m.dos().termination(), machine::Dos::Termination::running);
    EXPECT_FALSE(fs::exists(program_dir() / "TOVA.BCF"));
    EXPECT_EQ(m.text().row_text(24).find("Abort"), std::string::npos);
    // The next save, with the diskette back, goes through.
    save_settings();
    EXPECT_EQ(read_bytes(program_dir() / "TOVA.BCF").size(), 73U);
    // MS-DOS puts the vector back from the PSP when the process ends.
    m.dos().end_process();
    EXPECT_EQ(m.vector(0x24), boot24);
}

// The way out with ESC: the save meets a diskette that is not ready while the sampling interrupt
// runs; the save fails, and the stop that follows still takes the handler out of the table.
TEST_F(SettingsFixture, CriticalErrorDuringSaveLeavesTheWayOutToStopTheSampling) {
    machine::Machine& m = start();
    const platform::FarPointer bios_timer = m.vector(0x08);
    reset_acquisition_state();
    acquisition_start();
    ASSERT_NE(m.vector(0x08), bios_timer);
    m.dos().inject_critical_error(machine::Dos::CriticalError::not_ready);
    EXPECT_NO_THROW(save_settings());
    acquisition_stop();
    EXPECT_EQ(m.vector(0x08), bios_timer);
    EXPECT_EQ(m.pic().imr() & 0x01, 0x01);
}

TEST_F(SettingsFixture, CriticalErrorDuringLoadGivesTheDefaults) {
    write_bytes(program_dir() / "TOVA.BCF", kOldFile);
    machine::Machine& m = start();
    m.dos().inject_critical_error(machine::Dos::CriticalError::not_ready);
    EXPECT_NO_THROW(load_settings());
    // The program directory's open failed; the retry in the current directory finds nothing.
    EXPECT_EQ(settings.speed_index, 8);
    EXPECT_EQ(m.dos().open_file_count(), 0U);
}

}  // namespace
}  // namespace tova::testing
