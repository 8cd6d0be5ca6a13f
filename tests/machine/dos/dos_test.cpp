/*
 * Checks the DOS model from the program's side and the host's side at once: a test lays out host
 * files, starts a machine on them, makes DOS calls through m.dos(), and compares the carry and
 * value it gets with the files left behind. Drive A: is the program directory and B: the current
 * one, unless both are the same. Host files and settings in DosConfig must be in place before
 * start, while faults, limits and vectors are set on the running machine just before the call they
 * affect. The critical error tests pass their answer and findings through globals shared with the
 * handler.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "machine/dos/dos_fixture.h"
#include "machine/machine.h"
#include "platform/platform.h"

namespace machine {
namespace {

// The count at 0x80 leaves out the closing carriage return: a space, 10D0, a space and ABC make 9,
// and the text with its return is 10 bytes. The environment segment is a little-endian word at
// 0x2C.
TEST_F(DosTest, PspHoldsCommandTailAndEnvironmentSegment) {
    DosConfig dos;
    dos.command_tail = make_command_tail({"10D0", "ABC"});
    Machine& m = start(dos);
    const std::uint8_t* psp = m.memory().raw(Memory::physical(Dos::kPspSegment, 0));
    EXPECT_EQ(psp[0x80], 9);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(psp + 0x81), 10), " 10D0 ABC\r");
    EXPECT_EQ(psp[0x2C] | (psp[0x2D] << 8), Dos::kEnvironmentSegment);
}

TEST_F(DosTest, EmptyCommandTailIsALoneCr) {
    Machine& m = start();
    const std::uint8_t* psp = m.memory().raw(Memory::physical(Dos::kPspSegment, 0));
    EXPECT_EQ(psp[0x80], 0);
    EXPECT_EQ(psp[0x81], '\r');
}

// The tail handed in is 202 bytes with its space and return. After the cut the return sits at 0x81
// + 126 = 0xFF, the last byte of the 256-byte PSP; one more character would push it out.
TEST_F(DosTest, OverlongCommandTailIsCutTo126Bytes) {
    DosConfig dos;
    dos.command_tail = " " + std::string(200, 'X') + "\r";
    Machine& m = start(dos);
    const std::uint8_t* psp = m.memory().raw(Memory::physical(Dos::kPspSegment, 0));
    EXPECT_EQ(psp[0x80], 126);
    EXPECT_EQ(psp[0x81 + 126], '\r');
}

TEST_F(DosTest, EnvironmentEndsWithWordOneAndTheProgramPath) {
    DosConfig dos;
    dos.environment = {"PATH=A:\\", "PROMPT=$P$G"};
    Machine& m = start(dos);
    const auto* env = reinterpret_cast<const char*>(
        m.memory().raw(Memory::physical(Dos::kEnvironmentSegment, 0)));
    // The length is given because the text holds zeros. It adds up as 9 and 12 bytes for the two
    // strings with their zeros, 1 for the zero that ends the list, 2 for the word one, and 12 for
    // the program path with its zero.
    const std::string expected = std::string("PATH=A:\\\0PROMPT=$P$G\0\0\x01\0A:\\TOVA.EXE\0", 36);
    EXPECT_EQ(std::string(env, expected.size()), expected);
}

// One DOS path and the host file it must map to.
struct PathCase {
    const char* dos_path;
    // Relative to the test root; nullptr: refused.
    const char* host;
};

class DosPathTest : public DosTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(DosPathTest, MapsOntoTheProgramAndCurrentDirectories) {
    fs::create_directories(program_dir() / "sub");
    write_file(program_dir() / "sub" / "data.txt", "x");
    // The link leads to the folder that holds the test root, so a path through it leaves the
    // program directory and must be refused.
    fs::create_symlink(fs::temp_directory_path(), program_dir() / "LINK");
    Machine& m = start();
    const PathCase c = GetParam();
    const std::optional<fs::path> host = m.dos().host_path(c.dos_path);
    if (c.host == nullptr) {
        EXPECT_FALSE(host.has_value()) << c.dos_path << " -> " << host.value_or("");
    } else {
        ASSERT_TRUE(host.has_value()) << c.dos_path;
        EXPECT_EQ(*host, root_ / c.host) << c.dos_path;
    }
}

// A name found on the host keeps the host's case (SUB\DATA.TXT gives sub/data.txt), a new one is
// made in upper case. Names without a drive go to the current directory, with or without a leading
// backslash. Dots may move about inside the mapped directory but not above it. Too long names are
// refused, not shortened, and so are wildcards, an unmapped drive, a missing directory and a path
// without a file name.
INSTANTIATE_TEST_SUITE_P(
    Paths, DosPathTest,
    ::testing::Values(PathCase{"A:\\TOVA.BCF", "prog/TOVA.BCF"},
                      PathCase{"a:\\tova.bcf", "prog/TOVA.BCF"},
                      PathCase{"A:TOVA.BCF", "prog/TOVA.BCF"}, PathCase{"TOVA.BCF", "cwd/TOVA.BCF"},
                      PathCase{"\\TOVA.BCF", "cwd/TOVA.BCF"},
                      PathCase{"B:\\TOVA.BCF", "cwd/TOVA.BCF"},
                      PathCase{"A:\\SUB\\DATA.TXT", "prog/sub/data.txt"},
                      PathCase{"A:\\Sub\\.\\..\\TOVA.BCF", "prog/TOVA.BCF"},
                      PathCase{"A:\\..\\cwd\\TOVA.BCF", nullptr}, PathCase{"..\\prog\\X", nullptr},
                      PathCase{"/etc/passwd", nullptr}, PathCase{"A:\\LONGFILENAME.TXT", nullptr},
                      PathCase{"A:\\A.BCDE", nullptr}, PathCase{"A:\\X*.TXT", nullptr},
                      PathCase{"C:\\TOVA.BCF", nullptr}, PathCase{"A:\\SUB\\", nullptr},
                      PathCase{"A:\\NOSUCH\\X.TXT", nullptr}, PathCase{"A:\\LINK\\X.TXT", nullptr},
                      PathCase{"", nullptr}));

// With one directory for both roles the current drive is A:, so the same file is not reachable as
// current on a second drive letter.
TEST_F(DosTest, SameDirectoryMeansOneDrive) {
    DosConfig dos;
    dos.cwd = program_dir();
    Machine& m = start(dos);
    EXPECT_EQ(m.dos().current_drive(), 'A');
    EXPECT_EQ(m.dos().host_path("TOVA.BCF"), program_dir() / "TOVA.BCF");
}

TEST_F(DosTest, CreateWriteReadRoundTrip) {
    Machine& m = start();
    Dos& dos = m.dos();
    const platform::DosResult created = dos.create("A:\\DATA.BIN", 0);
    ASSERT_FALSE(created.carry);
    // Handles 0 to 4 are the standard ones in DOS, so the first file gets 5 or more. The standard
    // handles are not part of open_file_count, which is 1 below.
    EXPECT_GE(created.value, 5);
    EXPECT_EQ(dos.write(created.value, "hello", 5).value, 5);
    EXPECT_EQ(dos.open_file_count(), 1U);
    EXPECT_FALSE(dos.close(created.value).carry);
    EXPECT_EQ(read_file(program_dir() / "DATA.BIN"), "hello");

    // Lower case must find the DATA.BIN just created.
    const platform::DosResult opened = dos.open("a:\\data.bin", 0);
    ASSERT_FALSE(opened.carry);
    char buffer[16] = {};
    // Asking for 16 bytes of a file of 5 is no error: the value is the number of bytes there were.
    EXPECT_EQ(dos.read(opened.value, buffer, sizeof buffer).value, 5);
    EXPECT_EQ(std::string(buffer), "hello");
    EXPECT_EQ(dos.write(opened.value, "x", 1).value, Dos::kAccessDenied) << "opened for reading";
    EXPECT_FALSE(dos.close(opened.value).carry);
    // A handle is gone after its first close, so closing it again is an error.
    EXPECT_EQ(dos.close(opened.value).value, Dos::kInvalidHandle);
    EXPECT_EQ(dos.open("A:\\NONE.BIN", 0).value, Dos::kFileNotFound);
    // Access modes are 0 for reading, 1 for writing and 2 for both; 3 is refused before it matters
    // that the file exists.
    EXPECT_EQ(dos.open("A:\\DATA.BIN", 3).value, Dos::kInvalidAccessMode);
}

// The host file has a lower case name. Create must find and empty that one; a new TOVA.BCF beside
// it would leave the old content and make two host files with one DOS name.
TEST_F(DosTest, CreateCutsAnExistingFileToZero) {
    write_file(cwd() / "tova.bcf", "old content");
    Machine& m = start();
    const platform::DosResult created = m.dos().create("TOVA.BCF", 0);
    ASSERT_FALSE(created.carry);
    m.dos().close(created.value);
    EXPECT_EQ(read_file(cwd() / "tova.bcf"), "");
}

TEST_F(DosTest, ReadOnlyFilesRefuseCreateOpenForWritingAndDelete) {
    write_file(program_dir() / "TOVA.BCF", "keep");
    // Without write permission on the host the file counts as read-only for DOS. Reading with mode
    // 0 still works, and the content must survive all four refused calls.
    fs::permissions(program_dir() / "TOVA.BCF", fs::perms::owner_read | fs::perms::group_read);
    Machine& m = start();
    Dos& dos = m.dos();
    EXPECT_EQ(dos.create("A:\\TOVA.BCF", 0), (platform::DosResult{true, Dos::kAccessDenied}));
    EXPECT_EQ(dos.open("A:\\TOVA.BCF", 1).value, Dos::kAccessDenied);
    EXPECT_EQ(dos.open("A:\\TOVA.BCF", 2).value, Dos::kAccessDenied);
    EXPECT_EQ(dos.remove("A:\\TOVA.BCF").value, Dos::kAccessDenied);
    EXPECT_FALSE(dos.open("A:\\TOVA.BCF", 0).carry);
    EXPECT_EQ(read_file(program_dir() / "TOVA.BCF"), "keep");
}

// Attribute 0x01 marks the file read-only, but this binds later calls only: the handle that made
// the file can still fill it, and the next create of the same name is refused.
TEST_F(DosTest, CreateWithReadOnlyAttributeStillWritesThroughItsHandle) {
    Machine& m = start();
    Dos& dos = m.dos();
    const platform::DosResult created = dos.create("A:\\RO.TXT", 0x01);
    ASSERT_FALSE(created.carry);
    EXPECT_EQ(dos.write(created.value, "abc", 3).value, 3);
    dos.close(created.value);
    EXPECT_EQ(read_file(program_dir() / "RO.TXT"), "abc");
    EXPECT_EQ(dos.create("A:\\RO.TXT", 0).value, Dos::kAccessDenied);
}

TEST_F(DosTest, StandardOutputGoesToTheConsoleAndIsCaptured) {
    Machine& m = start();
    std::string console;
    m.dos().set_console_output([&](std::uint8_t b) { console.push_back(static_cast<char>(b)); });
    EXPECT_EQ(m.dos().write(platform::kStdout, "\x8A\xEE\r\n", 4).value, 4);
    EXPECT_EQ(m.dos().stdout_bytes(), "\x8A\xEE\r\n");
    EXPECT_EQ(console, "\x8A\xEE\r\n");
    // The bytes 8A EE are not valid UTF-8, which JSON text has to be, so the state gives the
    // output as hex digits.
    EXPECT_EQ(m.dos().state()["stdout_hex"], "8AEE0D0A");
}

TEST_F(DosTest, DiskFullGivesShortWritesAndWriteFailureCarry) {
    Machine& m = start();
    Dos& dos = m.dos();
    const std::uint16_t h = dos.create("A:\\F.BIN", 0).value;
    dos.set_free_bytes(50);
    // A full disk is not an error to DOS: of 73 bytes the 50 that fit are written, carry stays
    // clear and the value tells how many. That uses up the space, so the next write takes 0 bytes,
    // again without carry.
    EXPECT_EQ(dos.write(h, std::string(73, 'x').data(), 73), (platform::DosResult{false, 50}));
    EXPECT_EQ(dos.write(h, "y", 1), (platform::DosResult{false, 0}));
    dos.set_free_bytes(std::nullopt);
    // A failing write, unlike a full disk, sets carry. The limit is lifted first so that the two
    // cannot be mixed up, and the final size of 50 shows that this write added nothing.
    dos.set_write_failure(true);
    EXPECT_EQ(dos.write(h, "y", 1), (platform::DosResult{true, Dos::kWriteFault}));
    dos.close(h);
    EXPECT_EQ(fs::file_size(program_dir() / "F.BIN"), 50U);
}

TEST_F(DosTest, RenameAndDelete) {
    write_file(program_dir() / "A.TMP", "new");
    write_file(program_dir() / "B.TXT", "old");
    Machine& m = start();
    Dos& dos = m.dos();
    EXPECT_EQ(dos.rename("A:\\A.TMP", "A:\\B.TXT").value, Dos::kAccessDenied);
    EXPECT_EQ(dos.rename("A:\\A.TMP", "B:\\C.TXT").value, Dos::kNotSameDevice);
    EXPECT_EQ(dos.remove("A:\\NONE.TXT").value, Dos::kFileNotFound);
    EXPECT_FALSE(dos.remove("A:\\B.TXT").carry);
    EXPECT_FALSE(dos.rename("A:\\A.TMP", "A:\\B.TXT").carry);
    EXPECT_EQ(read_file(program_dir() / "B.TXT"), "new");
    EXPECT_FALSE(fs::exists(program_dir() / "A.TMP"));
}

// The clock moves only with the time charged to the machine and rounds down: 19 ms is 1 hundredth.
// After another 1000 ms the total is 1019 ms, which takes 23:59:59.00 past midnight to
// 00:00:00.01.
TEST_F(DosTest, TimeOfDayFollowsMachineTimeInHundredths) {
    DosConfig dos;
    dos.start_time = {23, 59, 59, 0};
    Machine& m = start(dos);
    EXPECT_EQ(m.dos().time_of_day().hundredths, 0);
    m.charge(milliseconds(19));
    platform::DosTime t = m.dos().time_of_day();
    EXPECT_EQ(t.seconds, 59);
    EXPECT_EQ(t.hundredths, 1);
    m.charge(milliseconds(1'000));  // past midnight
    t = m.dos().time_of_day();
    EXPECT_EQ(t.hours, 0);
    EXPECT_EQ(t.minutes, 0);
    EXPECT_EQ(t.seconds, 0);
    EXPECT_EQ(t.hundredths, 1);
}

TEST_F(DosTest, DefaultStartTimeIsNoon) {
    Machine& m = start();
    const platform::DosTime t = m.dos().time_of_day();
    EXPECT_EQ(t.hours, 12);
    EXPECT_EQ(t.minutes, 0);
}

// --- critical errors ----------------------------------------------------------------------

platform::CriticalErrorAction g_answer = platform::CriticalErrorAction::fail;
// The handler is a plain function without arguments, so what it saw, and how often it ran, reach
// the test through globals.
platform::CriticalErrorInfo g_seen{};
int g_handler_calls = 0;
// Stands in for a program's INT 24h handler: it notes the error it is told about and gives the
// answer the test has chosen.
void program_critical_error_handler() {
    ++g_handler_calls;
    g_seen = platform::critical_error_info();
    platform::critical_error_answer(g_answer);
}

TEST_F(DosTest, DefaultCriticalErrorHandlerAbortsTheProcess) {
    Machine& m = start();
    CurrentMachine bind(m);
    std::string console;
    m.dos().set_console_output([&](std::uint8_t b) { console.push_back(static_cast<char>(b)); });
    // Left open so that the abort has a file to close; the count of open files below must drop to
    // 0.
    const std::uint16_t h = m.dos().create("A:\\OPEN.TXT", 0).value;
    (void)h;
    // No call is named, so the fault strikes the next one, the create below.
    m.dos().inject_critical_error(Dos::CriticalError::not_ready);
    EXPECT_THROW(m.dos().create("A:\\TOVA.BCF", 0), ProcessExit);
    EXPECT_EQ(m.dos().termination(), Dos::Termination::critical_error_abort);
    EXPECT_EQ(m.dos().open_file_count(), 0U);
    // Creating a file counts as writing, hence the wording of the prompt.
    EXPECT_NE(console.find("Not ready error writing drive A\r\nAbort, Retry, Fail?"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(program_dir() / "TOVA.BCF"));
}

struct AnswerCase {
    platform::CriticalErrorAction answer;
    bool carry;
};

class DosCriticalAnswer : public DosTest, public ::testing::WithParamInterface<AnswerCase> {};

// The same fault is met with each answer. Retry makes the call again, and as the fault is used up
// by then, it succeeds without asking the handler a second time.
TEST_P(DosCriticalAnswer, ProgramHandlerDecides) {
    Machine& m = start();
    CurrentMachine bind(m);
    m.dos().set_vector(0x24, platform::interrupt_entry(&program_critical_error_handler));
    g_answer = GetParam().answer;
    // The globals keep their values from the case before, so the count starts afresh.
    g_handler_calls = 0;
    m.dos().inject_critical_error(Dos::CriticalError::write_protected);
    const platform::DosResult r = m.dos().create("A:\\TOVA.BCF", 0);
    EXPECT_EQ(g_handler_calls, 1);
    // The error code in DI is 0 for a write-protected disk, and bit 0 of AH is set for a write.
    EXPECT_EQ(g_seen.di, 0x00);
    EXPECT_EQ(g_seen.drive, 0) << "drive A:";
    EXPECT_EQ(g_seen.ah & 0x01, 0x01) << "a write";
    EXPECT_EQ(r.carry, GetParam().carry);
    if (r.carry) {
        EXPECT_EQ(r.value, Dos::kFailOnInt24);
    }
    EXPECT_EQ(m.dos().termination(), Dos::Termination::running);
    // The fault was for one call.
    EXPECT_FALSE(m.dos().create("A:\\OTHER.TXT", 0).carry);
}

// Ignore does not let a create pass as done: the program gets the same error as with fail.
INSTANTIATE_TEST_SUITE_P(Answers, DosCriticalAnswer,
                         ::testing::Values(AnswerCase{platform::CriticalErrorAction::fail, true},
                                           AnswerCase{platform::CriticalErrorAction::ignore, true},
                                           AnswerCase{platform::CriticalErrorAction::retry,
                                                      false}));

TEST_F(DosTest, EndOfProcessClosesFilesAndRestoresVectorsFromThePsp) {
    Machine& m = start();
    // Taken before the program sets its own, to compare with after the end of the process.
    const platform::FarPointer boot23 = m.vector(0x23);
    const platform::FarPointer boot24 = m.vector(0x24);
    // The offset comes first in a FarPointer, so this is 2000:0100 in the state below.
    const platform::FarPointer mine{0x0100, 0x2000};
    m.dos().set_vector(0x23, mine);
    m.dos().set_vector(0x24, mine);
    // Its handle is not kept, because end_process has to close the file by itself.
    m.dos().create("A:\\X.TXT", 0);
    const nlohmann::json s = m.dos().state();
    EXPECT_EQ(s["open_files"].size(), 1U);
    EXPECT_EQ(s["vectors_set"]["0x23"], "2000:0100");
    m.dos().end_process();
    EXPECT_EQ(m.dos().open_file_count(), 0U);
    EXPECT_EQ(m.vector(0x23), boot23);
    EXPECT_EQ(m.vector(0x24), boot24);
    EXPECT_EQ(m.dos().termination(), Dos::Termination::normal);
}

}  // namespace
}  // namespace machine
