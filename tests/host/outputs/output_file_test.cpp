// Host outputs: new names made exclusively and never through a link, a name the user gave replaced
// whole or not at all.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/outputs/output_file.h"

namespace {

namespace fs = std::filesystem;

class OutputFileTest : public testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::path(testing::TempDir()) /
               ("output-file-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string at(const std::string& name) const { return (dir_ / name).string(); }
    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void put(const std::string& path, const std::string& content) {
        std::ofstream(path, std::ios::binary) << content;
    }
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
    put(at("shot.png"), "old");
    std::string error;
    {
        auto file = host::OutputFile::open(at("shot.png"), host::OutputName::named_by_user, &error);
        ASSERT_TRUE(file) << error;
        std::fputs("half", file->stream());
        std::fflush(file->stream());
        EXPECT_EQ(read(at("shot.png")), "old");
        // Given up without a commit: the old file stays, the temporary goes.
    }
    EXPECT_EQ(read(at("shot.png")), "old");
    EXPECT_EQ(entries(), 1U);

    auto file = host::OutputFile::open(at("shot.png"), host::OutputName::named_by_user, &error);
    ASSERT_TRUE(file) << error;
    std::fputs("new", file->stream());
    ASSERT_TRUE(file->commit(&error)) << error;
    EXPECT_EQ(read(at("shot.png")), "new");
    EXPECT_EQ(entries(), 1U);
}

TEST_F(OutputFileTest, UserNamedLinkIsFollowedToTheFileItNames) {
    put(at("target.txt"), "old");
    fs::create_symlink(at("target.txt"), at("link.txt"));
    fs::create_symlink(at("missing.txt"), at("dangling.txt"));
    std::string error;
    ASSERT_TRUE(
        host::write_output_file(at("link.txt"), "new", host::OutputName::named_by_user, &error))
        << error;
    EXPECT_TRUE(fs::is_symlink(at("link.txt")));
    EXPECT_EQ(read(at("target.txt")), "new");

    EXPECT_FALSE(
        host::write_output_file(at("dangling.txt"), "x", host::OutputName::named_by_user, &error));
    EXPECT_NE(error.find("link to nothing"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(at("missing.txt")));
}

TEST_F(OutputFileTest, UserNamedDeviceIsWrittenAndDirectoryRefused) {
    std::string error;
    EXPECT_TRUE(host::write_output_file("/dev/null", "x", host::OutputName::named_by_user, &error))
        << error;
    EXPECT_FALSE(
        host::write_output_file(dir_.string(), "x", host::OutputName::named_by_user, &error));
    EXPECT_NE(error.find("is a directory"), std::string::npos) << error;
    EXPECT_FALSE(
        host::write_output_file(at("no/such/dir/f"), "x", host::OutputName::named_by_user, &error));
    EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
}

TEST_F(OutputFileTest, FirstFreeNamePassesOverFilesAndLinks) {
    put(at("n-1"), "taken");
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
    std::fputs("bytes", file->stream());
    EXPECT_FALSE(file->commit(&error));
    EXPECT_NE(error.find("No space"), std::string::npos) << error;
}

}  // namespace
