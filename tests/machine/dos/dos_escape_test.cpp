// No DOS path leaves the mapped directories: links out or to nothing, two host names that are one
// DOS name, and the device names, for every call that takes a path, in both directories.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "machine/dos/dos_fixture.h"
#include "machine/machine.h"

namespace machine {
namespace {

namespace fs = std::filesystem;

// case_name indexes its table of words with the numeric value of these, so the order here and the
// order of that table must stay the same.
enum class Call { create, open, remove, rename_from, rename_to };

// Makes one DOS call on the path and folds the answer into a single number: the DOS error when
// carry is set, 0 when the call went through. A case that expects an error therefore also fails
// when the call is wrongly allowed, because 0 is none of the expected codes.
std::uint16_t call(Dos& dos, Call which, const std::string& path) {
    // The second name for a rename lies in the same directory as the path: A:\LINK.BCF gives
    // A:\OTHER.TXT and A:\SUB\NEW.DAT gives A:\SUB\OTHER.TXT. Without a backslash rfind gives
    // npos, the sum wraps to 0 and the bare OTHER.TXT is left.
    const std::string other = path.substr(0, path.rfind('\\') + 1) + "OTHER.TXT";
    platform::DosResult result{};
    switch (which) {
        case Call::create:
            result = dos.create(path.c_str(), 0);
            break;
        case Call::open:
            result = dos.open(path.c_str(), 2);
            break;
        case Call::remove:
            result = dos.remove(path.c_str());
            break;
        case Call::rename_from:
            result = dos.rename(path.c_str(), other.c_str());
            break;
        case Call::rename_to:
            result = dos.rename(other.c_str(), path.c_str());
            break;
    }
    // Only create and open answer with a handle. It is closed here so that a call that was wrongly
    // allowed shows up as a wrong error code and not also as a leaked handle.
    if (!result.carry && (which == Call::create || which == Call::open)) {
        dos.close(result.value);
    }
    return result.carry ? result.value : 0;
}

// The name has no drive, since the same case runs on A: and on B:. The error is the DOS code that
// call() must return, the same for both drives.
struct EscapeCase {
    const char* name;
    Call call;
    std::uint16_t error;
};

// Runs each case on a directory filled with traps and then checks that both the traps and the
// folder outside are as they were laid out.
class DosEscape : public DosTest, public ::testing::WithParamInterface<EscapeCase> {
  protected:
    // In `dir`: BCF a dangling link to outside, DAT a link to an outside file, SUB a link to an
    // outside directory, TWIN.TXT twice in two cases, OTHER.TXT a plain file.
    void lay_out(const fs::path& dir) {
        // The folder comes first, because write_file reports nothing when its parent directory is
        // missing. It lies beside the two mapped directories under the test root, so TearDown
        // clears it too.
        fs::create_directories(outside());
        write_file(outside() / "kept.dat", "outside");
        // The target is never written here. A create that followed the link would bring made.bcf
        // into being outside, and that is what the check for its absence catches.
        fs::create_symlink(outside() / "made.bcf", dir / "LINK.BCF");
        fs::create_symlink(outside() / "kept.dat", dir / "LINK.DAT");
        fs::create_symlink(outside(), dir / "SUB");
        // The two names stay two files only on a host file system that tells case apart; elsewhere
        // the second write would replace the first and the checks on their contents would fail.
        write_file(dir / "TWIN.TXT", "upper");
        write_file(dir / "twin.txt", "lower");
        write_file(dir / "OTHER.TXT", "other");
    }
    fs::path outside() const { return root_ / "outside"; }
    void expect_refused_in_both_directories(const EscapeCase& c);
};

// Each case runs once with the walk setting off and once with it on, and must give the same
// answers both times.
TEST_P(DosEscape, RefusedAndNothingOutsideIsTouched) {
    const EscapeCase c = GetParam();
    for (const bool walk : {false, true}) {
        MappedDirectory::set_walk_without_links(walk);
        expect_refused_in_both_directories(c);
    }
    // The setting is static and outlives the machine, so it is put back for the tests that run
    // later in this process.
    MappedDirectory::set_walk_without_links(false);
}

// One round per drive: lay out the traps, start a machine on them, make the call, compare the host
// files, then clear the traps for the next round. A: is checked in the program directory and B: in
// the current directory.
void DosEscape::expect_refused_in_both_directories(const EscapeCase& c) {
    for (const char* drive : {"A:\\", "B:\\"}) {
        const fs::path dir = std::string(drive) == "A:\\" ? program_dir() : cwd();
        // Emptied before every round, so a file that leaked out in one round is not counted again
        // in the next.
        fs::remove_all(outside());
        lay_out(dir);
        Machine& m = start();
        EXPECT_EQ(call(m.dos(), c.call, drive + std::string(c.name)), c.error) << drive << c.name;
        // Holds after a refusal only if the refused call took no handle, or gave it back.
        EXPECT_EQ(m.dos().open_file_count(), 0U);
        EXPECT_FALSE(fs::exists(outside() / "made.bcf"));
        EXPECT_EQ(read_file(outside() / "kept.dat"), "outside");
        EXPECT_EQ(read_file(dir / "TWIN.TXT"), "upper");
        EXPECT_EQ(read_file(dir / "twin.txt"), "lower");
        EXPECT_EQ(read_file(dir / "OTHER.TXT"), "other");
        // is_symlink looks at the link itself, so this also fails when a call replaced the link
        // with a plain file of the same name.
        EXPECT_TRUE(fs::is_symlink(dir / "LINK.BCF"));
        EXPECT_TRUE(fs::is_symlink(dir / "LINK.DAT"));
        // kept.dat must be the sole entry. This catches names that have no check of their own,
        // such as a NEW.DAT created through SUB.
        EXPECT_EQ(std::distance(fs::directory_iterator(outside()), {}), 1);
        machine_.reset();
        // create_symlink throws when the name is already there, and each directory is laid out
        // twice, once per walk setting. fs::remove takes away the link and not its target.
        // OTHER.TXT may stay, as write_file overwrites it.
        for (const char* name : {"LINK.BCF", "LINK.DAT", "SUB", "TWIN.TXT", "twin.txt"}) {
            fs::remove(dir / name);
        }
    }
}

// Test names may hold only letters, digits and underscores and must be unique in the suite, so the
// call is part of the name: SUB\KEPT.DAT with remove becomes SUB_KEPT_DAT_delete.
std::string case_name(const ::testing::TestParamInfo<EscapeCase>& info) {
    static const char* kCalls[] = {"create", "open", "delete", "rename_from", "rename_to"};
    std::string name =
        std::string(info.param.name) + "_" + kCalls[static_cast<int>(info.param.call)];
    for (char& ch : name) {
        if (ch == '.' || ch == '\\') {
            ch = '_';
        }
    }
    return name;
}

// The two kinds of refusal differ: a path through a link that leads out is answered as a path that
// does not exist, a name shared by two host files as access denied.
constexpr std::uint16_t kPath = Dos::kPathNotFound;
constexpr std::uint16_t kDenied = Dos::kAccessDenied;

// KEPT.DAT does exist behind SUB, so those cases show that the link itself is refused and not
// merely a missing file.
INSTANTIATE_TEST_SUITE_P(Cases, DosEscape,
                         ::testing::Values(EscapeCase{"LINK.BCF", Call::create, kPath},
                                           EscapeCase{"LINK.BCF", Call::open, kPath},
                                           EscapeCase{"LINK.BCF", Call::remove, kPath},
                                           EscapeCase{"LINK.BCF", Call::rename_from, kPath},
                                           EscapeCase{"LINK.BCF", Call::rename_to, kPath},
                                           EscapeCase{"LINK.DAT", Call::create, kPath},
                                           EscapeCase{"LINK.DAT", Call::open, kPath},
                                           EscapeCase{"LINK.DAT", Call::remove, kPath},
                                           EscapeCase{"LINK.DAT", Call::rename_from, kPath},
                                           EscapeCase{"SUB\\KEPT.DAT", Call::open, kPath},
                                           EscapeCase{"SUB\\NEW.DAT", Call::create, kPath},
                                           EscapeCase{"SUB\\KEPT.DAT", Call::remove, kPath},
                                           EscapeCase{"TWIN.TXT", Call::create, kDenied},
                                           EscapeCase{"TWIN.TXT", Call::open, kDenied},
                                           EscapeCase{"TWIN.TXT", Call::remove, kDenied},
                                           EscapeCase{"TWIN.TXT", Call::rename_from, kDenied},
                                           EscapeCase{"TWIN.TXT", Call::rename_to, kDenied}),
                         case_name);

// The program gets its error on every call, but the message for the person running it comes once
// per pair of names: open and remove both fail here and the sink hears one line.
TEST_F(DosTest, CaseTwinsAreToldOnceWithBothNames) {
    write_file(program_dir() / "TOVA.BCF", "A");
    write_file(program_dir() / "tova.bcf", "B");
    Machine& m = start();
    std::vector<std::string> told;
    m.dos().set_refusal_sink([&](const std::string& line) { told.push_back(line); });
    EXPECT_EQ(m.dos().open("A:\\TOVA.BCF", 0).value, Dos::kAccessDenied);
    EXPECT_EQ(m.dos().remove("A:\\TOVA.BCF").value, Dos::kAccessDenied);
    // An assertion that stops the test, because told[0] is read next.
    ASSERT_EQ(told.size(), 1U);
    EXPECT_NE(told[0].find("'TOVA.BCF' and 'tova.bcf'"), std::string::npos) << told[0];
    EXPECT_NE(told[0].find("one DOS name"), std::string::npos) << told[0];
    EXPECT_EQ(m.dos().state()["refusals"].size(), 1U);
}

// A link as such is no reason to refuse; what counts is where it ends. This one is relative, so
// the host resolves it from the program directory and it stays inside.
TEST_F(DosTest, LinkThatStaysInsideIsFollowed) {
    fs::create_directories(program_dir() / "data");
    write_file(program_dir() / "data" / "real.txt", "inside");
    fs::create_symlink("data/real.txt", program_dir() / "ALIAS.TXT");
    Machine& m = start();
    const platform::DosResult opened = m.dos().open("A:\\ALIAS.TXT", 0);
    ASSERT_FALSE(opened.carry) << opened.value;
    // Zeroed and two bytes longer than the text, so the six bytes read are followed by a
    // terminator when the buffer is turned into a string.
    char buffer[8] = {};
    EXPECT_EQ(m.dos().read(opened.value, buffer, 6).value, 6);
    EXPECT_EQ(std::string(buffer), "inside");
    m.dos().close(opened.value);
}

// CON and NUL are devices in every directory and with any extension; the other device names are
// refused. None of them makes a host file.
TEST_F(DosTest, DeviceNamesAreDevicesNotFiles) {
    fs::create_directories(program_dir() / "sub");
    Machine& m = start();
    Dos& dos = m.dos();
    // Mode 1 opens for writing. The directory part does not turn CON into a file: the bytes
    // written land in the captured standard output.
    const platform::DosResult con = dos.open("A:\\SUB\\CON", 1);
    ASSERT_FALSE(con.carry);
    EXPECT_EQ(dos.write(con.value, "hi", 2).value, 2);
    EXPECT_EQ(dos.stdout_bytes(), "hi");
    dos.close(con.value);
    // NUL takes all the bytes it is given and reads as an empty file; the later look at
    // stdout_bytes shows that nothing of "gone" reached the console.
    const platform::DosResult nul = dos.create("NUL.TXT", 0);
    ASSERT_FALSE(nul.carry);
    EXPECT_EQ(dos.write(nul.value, "gone", 4).value, 4);
    char buffer[4];
    EXPECT_EQ(dos.read(nul.value, buffer, 4).value, 0);
    EXPECT_FALSE(dos.close(nul.value).carry);
    EXPECT_EQ(dos.stdout_bytes(), "hi");
    for (const char* refused : {"A:\\AUX", "PRN.TXT", "A:\\LPT1", "COM1"}) {
        EXPECT_EQ(dos.open(refused, 1).value, Dos::kAccessDenied) << refused;
        EXPECT_EQ(dos.create(refused, 0).value, Dos::kAccessDenied) << refused;
    }
    EXPECT_EQ(dos.remove("A:\\NUL").value, Dos::kAccessDenied);
    EXPECT_EQ(dos.rename("A:\\CON", "A:\\X.TXT").value, Dos::kAccessDenied);
    // A device name that slipped through as a file would show up here, or in the current directory
    // for the names given without a drive.
    EXPECT_EQ(std::distance(fs::directory_iterator(program_dir()), {}), 1) << "only sub/";
    EXPECT_EQ(std::distance(fs::directory_iterator(cwd()), {}), 0);
}

// A close that ends the process by throwing must still give up the handle, or the count of open
// files would stay at 1.
TEST_F(DosTest, CriticalErrorAtCloseStillReleasesTheHandle) {
    Machine& m = start();
    Dos& dos = m.dos();
    const platform::DosResult created = dos.create("A:\\DATA.BIN", 0);
    ASSERT_FALSE(created.carry);
    // No program handler: the model's own INT 24h prompt would abort; a program's handler fails.
    dos.inject_critical_error(Dos::CriticalError::not_ready, Dos::FileCall::close);
    EXPECT_EQ(dos.write(created.value, "x", 1).value, 1) << "the fault waits for the close";
    EXPECT_THROW(dos.close(created.value), ProcessExit);
    EXPECT_EQ(dos.open_file_count(), 0U);
}

// The limit counts DOS calls: create is the first, write the second. The second is carried out in
// full before ProcessExit is thrown, so the three bytes are on the host although the program never
// closed the file.
TEST_F(DosTest, EndAfterCallsEndsTheProcessLikeAKill) {
    Machine& m = start();
    Dos& dos = m.dos();
    dos.end_process_after(2);
    const platform::DosResult created = dos.create("A:\\DATA.BIN", 0);
    ASSERT_FALSE(created.carry);
    EXPECT_THROW(dos.write(created.value, "abc", 3), ProcessExit);
    EXPECT_EQ(dos.termination(), Dos::Termination::killed);
    EXPECT_EQ(dos.open_file_count(), 0U);
    EXPECT_EQ(read_file(program_dir() / "DATA.BIN"), "abc") << "the call itself was done";
}

}  // namespace
}  // namespace machine
