// Nothing a program had is lost: a file it could not read is kept aside when it deletes or
// replaces it, host errors come back as DOS errors, and CLOCK$ is the device, CLOCK a file.
#include <cerrno>
#include <string>

#include "machine/dos/dos_fixture.h"
#include "platform/platform.h"

namespace machine {
namespace {

using Call = Dos::FileCall;

enum class ReadFault {
    critical_error_at_open,
    critical_error_at_read,
    host_error_at_open,
    host_error_at_read
};
enum class Destroy { remove, create };

struct UnreadCase {
    const char* name;
    ReadFault fault;
    int host_error;
    Destroy destroy;
};

class DosUnreadFile : public DosTest, public ::testing::WithParamInterface<UnreadCase> {};

void fail_the_call() {
    platform::critical_error_answer(platform::CriticalErrorAction::fail);
}

// The program answers every critical error with fail, as one that keeps running does.
void fail_critical_errors(Machine& m) {
    m.dos().set_vector(0x24, platform::interrupt_entry(&fail_the_call));
}

// Opens and reads A:\DATA.BIN under the fault; true when the program got its bytes.
bool try_to_read(Dos& dos, const UnreadCase& c) {
    switch (c.fault) {
        case ReadFault::critical_error_at_open:
            dos.inject_critical_error(Dos::CriticalError::not_ready, Call::open);
            break;
        case ReadFault::critical_error_at_read:
            dos.inject_critical_error(Dos::CriticalError::not_ready, Call::read);
            break;
        case ReadFault::host_error_at_open:
            dos.inject_host_error(Call::open, c.host_error);
            break;
        case ReadFault::host_error_at_read:
            dos.inject_host_error(Call::read, c.host_error);
            break;
    }
    const platform::DosResult opened = dos.open("A:\\DATA.BIN", 0);
    if (opened.carry) {
        return false;
    }
    char buffer[16];
    const platform::DosResult read = dos.read(opened.value, buffer, sizeof buffer);
    dos.close(opened.value);
    return !read.carry;
}

TEST_P(DosUnreadFile, IsKeptAsideWhenTheProgramDeletesOrReplacesIt) {
    const UnreadCase c = GetParam();
    write_file(program_dir() / "DATA.BIN", "precious");
    Machine& m = start();
    CurrentMachine bind(m);
    fail_critical_errors(m);
    Dos& dos = m.dos();
    EXPECT_FALSE(try_to_read(dos, c));
    if (c.destroy == Destroy::remove) {
        EXPECT_FALSE(dos.remove("A:\\DATA.BIN").carry) << "the program sees its delete done";
        EXPECT_FALSE(fs::exists(program_dir() / "DATA.BIN"));
    } else {
        const platform::DosResult created = dos.create("A:\\DATA.BIN", 0);
        ASSERT_FALSE(created.carry);
        EXPECT_EQ(dos.write(created.value, "new", 3).value, 3);
        EXPECT_FALSE(dos.close(created.value).carry);
        EXPECT_EQ(read_file(program_dir() / "DATA.BIN"), "new");
    }
    EXPECT_EQ(read_file(program_dir() / "DATA.BIN.unread"), "precious");
    ASSERT_EQ(dos.refusals().size(), 1U);
    EXPECT_NE(dos.refusals()[0].find("A:\\DATA.BIN: not read by the program"), std::string::npos)
        << dos.refusals()[0];
    EXPECT_NE(dos.refusals()[0].find((program_dir() / "DATA.BIN.unread").string()),
              std::string::npos);
    EXPECT_EQ(dos.open_file_count(), 0U);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DosUnreadFile,
    ::testing::Values(
        UnreadCase{"critical_error_at_open_then_delete", ReadFault::critical_error_at_open, 0,
                   Destroy::remove},
        UnreadCase{"critical_error_at_read_then_create", ReadFault::critical_error_at_read, 0,
                   Destroy::create},
        UnreadCase{"eio_at_open_then_delete", ReadFault::host_error_at_open, EIO, Destroy::remove},
        UnreadCase{"eacces_at_open_then_create", ReadFault::host_error_at_open, EACCES,
                   Destroy::create},
        UnreadCase{"eio_at_read_then_delete", ReadFault::host_error_at_read, EIO, Destroy::remove}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A read that goes through afterwards clears the mark: the delete is a real one. A kept copy
// never replaces a name already there, a dangling link included.
TEST_F(DosTest, AFileReadAfterAllIsDeletedAndKeptCopiesTakeAFreeName) {
    write_file(program_dir() / "DATA.BIN", "once");
    fs::create_symlink(root_ / "nowhere", program_dir() / "DATA.BIN.unread");
    Machine& m = start();
    CurrentMachine bind(m);
    fail_critical_errors(m);
    Dos& dos = m.dos();
    const UnreadCase at_open{"", ReadFault::critical_error_at_open, 0, Destroy::remove};
    EXPECT_FALSE(try_to_read(dos, at_open));
    EXPECT_FALSE(dos.remove("A:\\DATA.BIN").carry);
    EXPECT_TRUE(fs::is_symlink(program_dir() / "DATA.BIN.unread"));
    EXPECT_FALSE(fs::exists(root_ / "nowhere"));
    EXPECT_EQ(read_file(program_dir() / "DATA.BIN.unread-2"), "once");

    write_file(program_dir() / "DATA.BIN", "twice");
    EXPECT_FALSE(try_to_read(dos, at_open));
    const platform::DosResult opened = dos.open("A:\\DATA.BIN", 0);
    ASSERT_FALSE(opened.carry);
    char buffer[8];
    EXPECT_EQ(dos.read(opened.value, buffer, sizeof buffer).value, 5);
    dos.close(opened.value);
    EXPECT_FALSE(dos.remove("A:\\DATA.BIN").carry);
    EXPECT_FALSE(fs::exists(program_dir() / "DATA.BIN"));
    EXPECT_FALSE(fs::exists(program_dir() / "DATA.BIN.unread-3"));
}

struct HostErrorCase {
    Call call;
    int error;
    bool carry;
    std::uint16_t value;  // the error, or the bytes a write took
};

// The host's errors as the program meets them: a full disk is a short write, a failing disk a
// write fault, a flush that fails at the close a failed close.
TEST_F(DosTest, HostErrorsComeBackAsDosErrors) {
    for (const HostErrorCase c : {HostErrorCase{Call::write, ENOSPC, false, 0},
                                  HostErrorCase{Call::write, EIO, true, Dos::kWriteFault},
                                  HostErrorCase{Call::close, EIO, true, Dos::kWriteFault},
                                  HostErrorCase{Call::create, EROFS, true, Dos::kAccessDenied},
                                  HostErrorCase{Call::rename, EIO, true, Dos::kAccessDenied},
                                  HostErrorCase{Call::remove, EROFS, true, Dos::kAccessDenied}}) {
        Machine& m = start();
        Dos& dos = m.dos();
        fs::remove(program_dir() / "NEW.BIN");
        write_file(program_dir() / "OLD.BIN", "old");
        dos.inject_host_error(c.call, c.error);
        platform::DosResult result{true, 0xFFFF};
        const platform::DosResult created = dos.create("A:\\NEW.BIN", 0);
        if (c.call == Call::create) {
            result = created;
        } else {
            ASSERT_FALSE(created.carry) << Dos::call_name(c.call);
            const platform::DosResult written = dos.write(created.value, "abc", 3);
            const platform::DosResult closed = dos.close(created.value);
            result = c.call == Call::write ? written : closed;
            if (c.call == Call::rename) {
                result = dos.rename("A:\\OLD.BIN", "A:\\OTHER.BIN");
            } else if (c.call == Call::remove) {
                result = dos.remove("A:\\OLD.BIN");
            }
        }
        EXPECT_EQ(result.carry, c.carry) << Dos::call_name(c.call) << " " << c.error;
        EXPECT_EQ(result.value, c.value) << Dos::call_name(c.call) << " " << c.error;
        EXPECT_EQ(read_file(program_dir() / "OLD.BIN"), "old") << Dos::call_name(c.call);
        EXPECT_EQ(dos.open_file_count(), 0U);
    }
}

// CLOCK$ is the clock device, refused like the other devices not behind the file calls; CLOCK
// without the dollar is a name like any other.
TEST_F(DosTest, ClockWithTheDollarIsTheDeviceWithoutItAFile) {
    Machine& m = start();
    Dos& dos = m.dos();
    for (const char* device : {"CLOCK$", "A:\\CLOCK$", "CLOCK$.DAT"}) {
        EXPECT_EQ(dos.create(device, 0).value, Dos::kAccessDenied) << device;
        EXPECT_EQ(dos.open(device, 0).value, Dos::kAccessDenied) << device;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(program_dir()), {}), 0);
    for (const char* file : {"A:\\CLOCK", "A:CLOCK.TXT"}) {
        const platform::DosResult created = dos.create(file, 0);
        ASSERT_FALSE(created.carry) << file;
        EXPECT_EQ(dos.write(created.value, "t", 1).value, 1);
        EXPECT_FALSE(dos.close(created.value).carry);
    }
    EXPECT_EQ(read_file(program_dir() / "CLOCK"), "t");
    EXPECT_EQ(read_file(program_dir() / "CLOCK.TXT"), "t");
}

}  // namespace
}  // namespace machine
