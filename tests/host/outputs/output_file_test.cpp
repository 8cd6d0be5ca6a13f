// Host outputs under their one rule: an existing name replaced only under --force and never
// through a link, a derived name never over anything, every whole file complete or not there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/outputs/output_file.h"

namespace {

namespace fs = std::filesystem;

// Gives each test an empty directory of its own, so that entries() can show whether an output left
// a temporary or any other file beside it. The process id and the test's name keep tests that run
// at the same time apart.
class OutputFileTest : public testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::path(testing::TempDir()) /
               ("output-file-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier process with the same id may have left behind.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string at(const std::string& name) const { return (dir_ / name).string(); }
    // A missing file reads as empty, the same as an empty one; tests that care about the
    // difference also ask whether the name exists.
    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Follows links and overwrites, unlike the outputs under test, so it is used only to set the
    // scene. The file is closed when the statement ends.
    static void put(const std::string& path, const std::string& content) {
        std::ofstream(path, std::ios::binary) << content;
    }
    // Counts names in the directory itself, without going into subdirectories. A link counts as
    // one, dangling or not.
    std::size_t entries() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), {}));
    }

    fs::path dir_;
};

TEST_F(OutputFileTest, HostChosenNameIsMadeNewAndNeverOverAnything) {
    std::string error;
    ASSERT_TRUE(
        host::write_output_file(at("new.raw"), "abc", host::OutputName::chosen_by_host, &error))
        << error;
    EXPECT_EQ(read(at("new.raw")), "abc");

    // An existing file, a dangling link and a link to a file: all refused, none written through.
    put(at("kept.raw"), "old");
    // A write through this link would create "outside-missing", which is how the check at the end
    // would notice it.
    fs::create_symlink(at("outside-missing"), at("dangling.raw"));
    fs::create_symlink(at("kept.raw"), at("link.raw"));
    for (const char* name : {"kept.raw", "dangling.raw", "link.raw"}) {
        EXPECT_FALSE(
            host::write_output_file(at(name), "new", host::OutputName::chosen_by_host, &error))
            << name;
        EXPECT_NE(error.find("exists already"), std::string::npos) << error;
    }
    EXPECT_EQ(read(at("kept.raw")), "old");
    EXPECT_FALSE(fs::exists(at("outside-missing")));
}

TEST_F(OutputFileTest, UserNamedFileIsReplacedOnlyAtCommit) {
    // This setting belongs to no single file and outlasts the test, so it is turned off again at
    // the end.
    host::set_outputs_may_replace(true);  // --force
    put(at("shot.png"), "old");
    std::string error;
    {
        auto file = host::OutputFile::open(at("shot.png"), host::OutputName::named_by_user, &error);
        ASSERT_TRUE(file) << error;
        std::fputs("half", file->stream());
        // Pushes the bytes out of the stdio buffer. Without this, a file written in place could
        // still read "old" below and the check would prove nothing.
        std::fflush(file->stream());
        EXPECT_EQ(read(at("shot.png")), "old");
        // Given up without a commit: the old file stays, the temporary goes.
    }
    EXPECT_EQ(read(at("shot.png")), "old");
    // One entry means that only shot.png is left, with no temporary beside it.
    EXPECT_EQ(entries(), 1U);

    auto file = host::OutputFile::open(at("shot.png"), host::OutputName::named_by_user, &error);
    ASSERT_TRUE(file) << error;
    std::fputs("new", file->stream());
    // commit is the step that puts the new content under the name; everything before it can still
    // be given up.
    ASSERT_TRUE(file->commit(&error)) << error;
    EXPECT_EQ(read(at("shot.png")), "new");
    EXPECT_EQ(entries(), 1U);
    host::set_outputs_may_replace(false);
}

// A new name too appears only once its file is complete: given up, it leaves nothing.
TEST_F(OutputFileTest, NewNameAppearsOnlyAtCommit) {
    std::string error;
    {
        auto file = host::OutputFile::open(at("new.txt"), host::OutputName::named_by_user, &error);
        ASSERT_TRUE(file) << error;
        std::fputs("half", file->stream());
        // Flushed for the same reason as above: the bytes have left the buffer, yet the name must
        // not be there.
        std::fflush(file->stream());
        EXPECT_FALSE(fs::exists(at("new.txt")));
    }
    EXPECT_EQ(entries(), 0U);
    ASSERT_TRUE(
        host::write_output_file(at("new.txt"), "whole", host::OutputName::named_by_user, &error))
        << error;
    EXPECT_EQ(read(at("new.txt")), "whole");
    EXPECT_EQ(entries(), 1U);
}

// what says which kind of name stands in the way, force whether replacing is allowed, and written
// whether the output should succeed.
struct ExistingCase {
    const char* what;
    host::OutputName name;
    bool force;
    bool written;
};

// The one rule: an existing name, a link of any kind included, is replaced only under --force,
// and a derived name never; a link is replaced, never written through; the file a link names
// stays as it was.
TEST_F(OutputFileTest, AnExistingNameIsReplacedOnlyUnderForceAndNeverThroughALink) {
    const fs::path outside = dir_ / "outside";
    fs::create_directories(outside);
    int serial = 0;
    // The read-only file is replaced under --force because putting a new file under a name needs
    // write permission on the directory, not on the old file.
    for (const ExistingCase c :
         {ExistingCase{"file", host::OutputName::named_by_user, false, false},
          ExistingCase{"file", host::OutputName::named_by_user, true, true},
          ExistingCase{"file", host::OutputName::chosen_by_host, true, false},
          ExistingCase{"read-only", host::OutputName::named_by_user, false, false},
          ExistingCase{"read-only", host::OutputName::named_by_user, true, true},
          ExistingCase{"link", host::OutputName::named_by_user, false, false},
          ExistingCase{"link", host::OutputName::named_by_user, true, true},
          ExistingCase{"link", host::OutputName::chosen_by_host, true, false},
          ExistingCase{"dangling", host::OutputName::named_by_user, false, false},
          ExistingCase{"dangling", host::OutputName::named_by_user, true, true}}) {
        const std::string what = std::string(c.what) + (c.force ? " --force" : "") +
                                 (c.name == host::OutputName::chosen_by_host ? " derived" : "");
        // A name of its own: one this run has written may be written again.
        const std::string name = at("out-" + std::to_string(++serial) + ".txt");
        // Both outside files are put back to their starting state in each round, so that one case
        // that wrote through a link cannot disturb the cases after it.
        put((outside / "target.txt").string(), "outside");
        fs::remove(outside / "missing.txt");
        if (std::string(c.what) == "link") {
            fs::create_symlink(outside / "target.txt", name);
        } else if (std::string(c.what) == "dangling") {
            fs::create_symlink(outside / "missing.txt", name);
        } else {
            put(name, "old");
            if (std::string(c.what) == "read-only") {
                // Takes away the write permission after the content is in, since put could not
                // write it otherwise.
                fs::permissions(name, fs::perms::owner_read);
            }
        }
        host::set_outputs_may_replace(c.force);
        std::string error;
        EXPECT_EQ(host::write_output_file(name, "new", c.name, &error), c.written) << what;
        // Turned off before the checks, so the next round starts from the same state whatever they
        // find.
        host::set_outputs_may_replace(false);
        if (c.written) {
            // is_symlink looks at the name itself, where reading would follow it. A link that was
            // written through would still be a link here.
            EXPECT_FALSE(fs::is_symlink(name)) << what;
            EXPECT_EQ(read(name), "new") << what;
        } else {
            EXPECT_NE(
                error.find(c.name == host::OutputName::chosen_by_host ? "exists already"
                                                                      : "(--force replaces it)"),
                std::string::npos)
                << what << ": " << error;
        }
        EXPECT_EQ(read((outside / "target.txt").string()), "outside") << what;
        EXPECT_FALSE(fs::exists(outside / "missing.txt")) << what;
        // Every round adds one name and leaves it there, and "outside" is the one more: after the
        // third case there are 3 + 1 = 4 entries.
        EXPECT_EQ(entries(), static_cast<std::size_t>(serial) + 1) << what << ": nothing beside";
    }
}

// A FIFO is written only while something reads it: with nothing at the other end it is refused
// at once instead of waiting for a reader, as a whole file and as a stream.
TEST_F(OutputFileTest, AFifoNobodyReadsIsRefusedWithoutWaiting) {
    const std::string fifo = at("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string error;
    EXPECT_FALSE(host::write_output_file(fifo, "x", host::OutputName::named_by_user, &error));
    EXPECT_NE(error.find("a FIFO that nothing reads"), std::string::npos) << error;
    EXPECT_FALSE(host::OutputFile::open_stream(fifo, true, &error));
    EXPECT_NE(error.find("a FIFO that nothing reads"), std::string::npos) << error;
    // Without O_NONBLOCK this open would itself wait until a writer came. The descriptor stays
    // open so that the FIFO has a reader during the write.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    // The four bytes fit in the pipe's buffer, so the write can end before anything is read, all
    // on one thread.
    EXPECT_TRUE(host::write_output_file(fifo, "read", host::OutputName::named_by_user, &error))
        << error;
    // Zeroed, so the four bytes read are followed by a terminator and can be compared as a string.
    char got[8] = {};
    EXPECT_EQ(::read(reader, got, sizeof got), 4);
    EXPECT_EQ(std::string(got), "read");
    ::close(reader);
    // The FIFO was written into, not replaced by an ordinary file as an existing regular name
    // would be.
    EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST_F(OutputFileTest, UserNamedDeviceIsWrittenAndDirectoryRefused) {
    std::string error;
    EXPECT_TRUE(host::write_output_file("/dev/null", "x", host::OutputName::named_by_user, &error))
        << error;
    // Three names that behave differently: a device takes the bytes as it is, a directory is
    // refused as such, and a path whose parent is missing cannot be created.
    EXPECT_FALSE(
        host::write_output_file(dir_.string(), "x", host::OutputName::named_by_user, &error));
    EXPECT_NE(error.find("is a directory"), std::string::npos) << error;
    EXPECT_FALSE(
        host::write_output_file(at("no/such/dir/f"), "x", host::OutputName::named_by_user, &error));
    EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
}

TEST_F(OutputFileTest, FirstFreeNamePassesOverFilesAndLinks) {
    put(at("n-1"), "taken");
    // The link's target does not exist, so a plain test for existence would call n-2 free. It has
    // to count as taken, which leaves n-3.
    fs::create_symlink(at("elsewhere"), at("n-2"));
    std::string error;
    auto file = host::OutputFile::create_first_free(
        [&](int n) { return at("n-" + std::to_string(n)); }, &error);
    ASSERT_TRUE(file) << error;
    EXPECT_EQ(file->path(), at("n-3"));
    EXPECT_TRUE(file->commit(&error)) << error;
    EXPECT_EQ(read(at("n-1")), "taken");
    EXPECT_FALSE(fs::exists(at("elsewhere")));
}

TEST_F(OutputFileTest, FullDiskShowsAtCommit) {
    if (!fs::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    std::string error;
    auto file = host::OutputFile::open("/dev/full", host::OutputName::named_by_user, &error);
    ASSERT_TRUE(file) << error;
    // Few enough bytes to stay in the stdio buffer, so this call does not see the full device. The
    // failure comes out when commit writes them.
    std::fputs("bytes", file->stream());
    EXPECT_FALSE(file->commit(&error));
    EXPECT_NE(error.find("No space"), std::string::npos) << error;
}

}  // namespace
