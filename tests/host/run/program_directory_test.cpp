// Where the program's own directory is when --program-dir does not say.
#include <gtest/gtest.h>

#include "host/run/program_directory.h"

namespace host {
namespace {

struct Case {
    const char* executable_dir;
    bool writable;
    const char* xdg_config_home;
    const char* expected;
};

TEST(ProgramDirectory, BesideTheExecutableOnlyWhereTheUserKeepsFiles) {
    const Case cases[] = {
        // A build tree or a copy in a folder of one's own: as on the program's diskette.
        {"/work/tree/build/release", true, "", "/work/tree/build/release"},
        {"/home/ana/tova", true, "/home/ana/.cfg", "/home/ana/tova"},
        // Installed: never beside the executable, even where root may write.
        {"/usr/bin", false, "", "/home/ana/.config/tova"},
        {"/usr/bin", true, "", "/home/ana/.config/tova"},
        {"/usr/local/bin", true, "/home/ana/.cfg", "/home/ana/.cfg/tova"},
        {"/opt/tova/bin", true, "", "/home/ana/.config/tova"},
        {"/usr/../srv/tova", true, "", "/usr/../srv/tova"},
        {"/usrlocal/tova", true, "", "/usrlocal/tova"},
        {"/home/ana/.local/bin", true, "", "/home/ana/.config/tova"},
        {"/tmp/root/usr/bin/", true, "", "/home/ana/.config/tova"},
        {"/home/ana/binder", true, "", "/home/ana/binder"},
        // Elsewhere but read-only; a relative XDG_CONFIG_HOME is ignored.
        {"/mnt/cdrom", false, "/home/ana/.cfg", "/home/ana/.cfg/tova"},
        {"/mnt/cdrom", false, "relative/cfg", "/home/ana/.config/tova"},
    };
    for (const Case& c : cases) {
        const ProgramDirectoryFacts facts{c.executable_dir, c.writable, c.xdg_config_home,
                                          "/home/ana"};
        EXPECT_EQ(default_program_directory(facts), std::filesystem::path(c.expected))
            << c.executable_dir << (c.writable ? " writable" : " read-only");
    }
}

}  // namespace
}  // namespace host
