// What replacing a file whole means on POSIX beyond what every platform
// shares (tests/platform/atomic_file_test.cpp): its mode, its owner, a
// planted symbolic link, and processes racing to create it.
#include "platform/atomic_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "app/korvane_app.h"

#include "linux/child_process.h"
#include "support/files.h"

namespace korvane {
namespace {

using testing::NamesIn;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

TEST(WriteFileAtomically, OthersMayNotWriteTheNewFile) {
    TempDir dir;
    WriteFile(dir / "state", "a longer old content");
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(dir / "state", "new", ExistingFile::Replace, error)) << error;
    EXPECT_EQ(std::filesystem::status(dir / "state").permissions() & std::filesystem::perms::others_write,
              std::filesystem::perms::none);
}

// Root (say sudo korvane-uhid-emulator ~/m) in a user's machine folder:
// every file it makes there is the user's, whose own runs then drive the
// device as before.
TEST(WriteFileAtomically, RootsFilesInAUsersMachineFolderAreTheUsers) {
    if (geteuid() != 0) GTEST_SKIP() << "only root creates files for another user";
    TempDir dir;
    testing::GiveToUnprivileged(dir.Path());
    std::ostringstream out, err;
    ASSERT_EQ(RunKorvane({"--emulate", dir.Path(), "--instant", "press", "get-hid", "enter-flash"}, out, err), 0)
        << err.str();
    for (const char* name : {"devices.conf", "device0.flash", "device0.state", "korvane.lock"}) {
        struct stat status;
        ASSERT_EQ(stat((dir / name).c_str(), &status), 0) << name;
        EXPECT_EQ(status.st_uid, testing::kNobody) << name;
    }
    const testing::ChildResult user = testing::RunInChild(
        [&](std::ostream& o, std::ostream& e) {
            return RunKorvane({"--emulate", dir.Path(), "--instant", "update"}, o, e);
        },
        testing::RunAs::Unprivileged);
    EXPECT_EQ(user.exitCode, 0) << user.err;
}

TEST(WriteFileAtomically, APlantedLinkIsReplacedNotFollowed) {
    TempDir dir;
    WriteFile(dir / "victim", "precious");
    ASSERT_EQ(symlink((dir / "victim").c_str(), (dir / "state").c_str()), 0);
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(dir / "state", "new", ExistingFile::Replace, error)) << error;
    EXPECT_EQ(ReadFile(dir / "victim"), "precious");
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "state"));
    EXPECT_EQ(ReadFile(dir / "state"), "new");
}

// Processes that create the same file at once never write into each
// other's temporary file: each succeeds, and one whole content wins.
TEST(WriteFileAtomically, RunsThatCreateTheSameFileAtOnceAllSucceedAndOneWins) {
    TempDir dir;
    const std::string path = dir / "devices.conf";
    std::vector<testing::ChildProcess> children;
    for (int i = 0; i < 20; ++i) {
        const std::string content = "content of writer " + std::to_string(i) + std::string(4096, 'x');
        children.push_back(testing::StartChild([&](std::ostream&, std::ostream& err) {
            std::string error;
            if (WriteFileAtomically(path, content, ExistingFile::Keep, error)) return 0;
            err << error;
            return 1;
        }));
    }
    for (testing::ChildProcess& child : children) {
        const testing::ChildResult result = testing::WaitFor(child);
        EXPECT_EQ(result.exitCode, 0) << result.err;
    }
    const std::string content = ReadFile(path);
    EXPECT_EQ(content.rfind("content of writer ", 0), 0u);
    EXPECT_EQ(content.size(), content.find('x') + 4096);
    EXPECT_EQ(NamesIn(dir.Path()), std::vector<std::string>{"devices.conf"});
}

}  // namespace
}  // namespace korvane
