/*
 * Checks how the version file is written: its exact text, what becomes of whatever already stands
 * at its name, and how a failure is worded. The plain tests call the writer in the test process
 * and read the result back from a fresh temporary folder. The sticky-folder tests need two users:
 * root plants the file, then a forked child without root's rights does the writing and passes its
 * error back through its exit code and captured stderr.
 */
#include "hid/discovery/fw_version_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "linux/child_process.h"
#include "support/files.h"

namespace korvane {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

TEST(FwVersionFile, HoldsTheVersionWithOneTrailingSpaceAndNoLineEnd) {
    TempDir dir;
    std::string error;
    // The old content is longer than the new, so a write that did not cut the file would leave a
    // tail behind.
    WriteFile(dir / "FW_Version.ini", "a much longer earlier content\r\n");
    ASSERT_TRUE(WriteFwVersionFile(dir / "FW_Version.ini", 0x2309, error)) << error;
    EXPECT_EQ(ReadFile(dir / "FW_Version.ini"), "FW Ver. 0x2309 ");
    // Three digits show that the number is lower-case hex.
    EXPECT_EQ(FwVersionText(0xABC), "FW Ver. 0xabc ");
}

// What stands at the name is removed, never written through: a link, a
// FIFO that would block, an unreadable file.
TEST(FwVersionFile, WhatStandsAtTheNameIsReplacedNeverFollowed) {
    const std::pair<const char*, std::function<void(const std::string&, const std::string&)>> planted[] = {
        {"a link",
         [](const std::string& p, const std::string& victim) { ASSERT_EQ(symlink(victim.c_str(), p.c_str()), 0); }},
        {"a link to /dev/zero",
         [](const std::string& p, const std::string&) { ASSERT_EQ(symlink("/dev/zero", p.c_str()), 0); }},
        {"a FIFO", [](const std::string& p, const std::string&) { ASSERT_EQ(mkfifo(p.c_str(), 0666), 0); }},
        {"a file nobody may read",
         [](const std::string& p, const std::string&) {
             WriteFile(p, "old");
             ASSERT_EQ(chmod(p.c_str(), 0), 0);
         }},
    };
    for (const auto& [what, plant] : planted) {
        SCOPED_TRACE(what);
        TempDir dir;
        WriteFile(dir / "victim", "precious");
        // An ASSERT that fails inside a plant lambda returns only from that lambda; the loop body
        // still runs on.
        plant(dir / "FW_Version.ini", dir / "victim");
        std::string error;
        ASSERT_TRUE(WriteFwVersionFile(dir / "FW_Version.ini", 0x2307, error)) << error;
        EXPECT_EQ(ReadFile(dir / "victim"), "precious");
        // symlink_status looks at the name itself, so a link left standing would fail here even if
        // its target were a regular file.
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(dir / "FW_Version.ini")));
        EXPECT_EQ(ReadFile(dir / "FW_Version.ini"), "FW Ver. 0x2307 ");
    }
}

TEST(FwVersionFile, FailureNamesTheFileAndTheReason) {
    TempDir dir;
    std::string error;
    EXPECT_FALSE(WriteFwVersionFile(dir / "no/such/folder/FW_Version.ini", 1, error));
    EXPECT_EQ(error, dir / "no/such/folder/FW_Version.ini" + ": No such file or directory");
    // A folder at the name is not cleared away as a link or FIFO is; the write fails.
    std::filesystem::create_directory(dir / "FW_Version.ini");
    EXPECT_FALSE(WriteFwVersionFile(dir / "FW_Version.ini", 1, error));
    EXPECT_EQ(error, dir / "FW_Version.ini" + ": Is a directory");
}

// A shared folder with the sticky bit (as /tmp): the file another user
// left may not be removed, but may be written. It is rewritten in place,
// never through a link and never where another name shares the file.
class StickyFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "needs root to leave a file owned by another user";
        // With mode 01777 anyone may create files here, but only a file's owner, the folder's
        // owner or root may remove them.
        ASSERT_EQ(chmod(dir.Path().c_str(), 01777), 0);
    }
    // The unprivileged user's attempt: its exit code, and the error.
    testing::ChildResult WriteAsUser() {
        return testing::RunInChild(
            [&](std::ostream&, std::ostream& err) {
                std::string error;
                if (WriteFwVersionFile(path, 0x2309, error)) return 0;
                err << error;
                return 1;
            },
            testing::RunAs::Unprivileged);
    }

    TempDir dir;
    // Initialised from dir, so it must stay declared after it.
    std::string path = dir / "FW_Version.ini";
};

TEST_F(StickyFolderTest, AnotherUsersWritableFileIsRewrittenInPlace) {
    // 23 characters against the 15 written over them, so the rewrite must also shorten the file.
    WriteFile(path, "FW Ver. 0x2307 and more");
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    const testing::ChildResult user = WriteAsUser();
    EXPECT_EQ(user.exitCode, 0) << user.err;
    EXPECT_EQ(ReadFile(path), "FW Ver. 0x2309 ");
}

TEST_F(StickyFolderTest, ALinkOrAFileWithASecondNameIsLeftAndTheRefusalReported) {
    WriteFile(dir / "victim", "precious");
    // Open to all writers, so the file's mode cannot be what causes the refusals below.
    ASSERT_EQ(chmod((dir / "victim").c_str(), 0666), 0);
    ASSERT_EQ(symlink((dir / "victim").c_str(), path.c_str()), 0);
    testing::ChildResult user = WriteAsUser();
    EXPECT_EQ(user.exitCode, 1);
    EXPECT_EQ(user.err, path + ": Operation not permitted");

    // link() fails when the name exists, so the symbolic link goes first.
    ASSERT_EQ(unlink(path.c_str()), 0);
    ASSERT_EQ(link((dir / "victim").c_str(), path.c_str()), 0);
    user = WriteAsUser();
    EXPECT_EQ(user.exitCode, 1);
    EXPECT_EQ(user.err, path + ": Operation not permitted");
    EXPECT_EQ(ReadFile(dir / "victim"), "precious");
}

}  // namespace
}  // namespace korvane
