// The lock on POSIX beyond what every platform shares
// (tests/platform/instance_lock_test.cpp): the lock file's mode and owner,
// what else may stand at its path, a device lock its holder's own thread
// cannot take again, and a node this user may not open.
#include "platform/instance_lock.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "linux/child_process.h"
#include "support/files.h"

namespace korvane {
namespace {

using testing::TempDir;
using testing::WriteFile;

// Only its owner (and root) can open the lock file, so nobody else can
// hold it to keep the owner's runs away.
TEST(InstanceLock, TheLockFileIsItsOwnersAlone) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(InstanceLock::OnFile(dir / "korvane.lock", error)) << error;
    EXPECT_EQ(std::filesystem::status(dir / "korvane.lock").permissions() &
                  (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none);
}

// Root (say through sudo) in a user's machine folder: the new lock file is
// the user's, whose own runs must still take it.
TEST(InstanceLock, RootGivesTheLockFileItCreatesToTheFoldersOwner) {
    if (geteuid() != 0) GTEST_SKIP() << "only root creates files for another user";
    TempDir dir;
    testing::GiveToUnprivileged(dir.Path());
    std::string error;
    ASSERT_TRUE(InstanceLock::OnFile(dir / "korvane.lock", error)) << error;
    struct stat status;
    ASSERT_EQ(stat((dir / "korvane.lock").c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, testing::kNobody);
    const testing::ChildResult user = testing::RunInChild(
        [&](std::ostream&, std::ostream& err) {
            std::string e;
            if (InstanceLock::OnFile(dir / "korvane.lock", e)) return 0;
            err << e;
            return 1;
        },
        testing::RunAs::Unprivileged);
    EXPECT_EQ(user.exitCode, 0) << user.err;
}

TEST(InstanceLock, WhatIsNotAPlainFileIsRefusedAtOnce) {
    const std::pair<const char*, std::function<void(const std::string&)>> planted[] = {
        {"is a FIFO, not a regular file", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
        {"is a symbolic link, which korvane does not follow here",
         [](const std::string& p) { ASSERT_EQ(symlink("/dev/zero", p.c_str()), 0); }},
    };
    for (const auto& [reason, plant] : planted) {
        SCOPED_TRACE(reason);
        TempDir dir;
        plant(dir / "korvane.lock");
        std::string error;
        EXPECT_FALSE(InstanceLock::OnFile(dir / "korvane.lock", error));
        EXPECT_EQ(error, dir / "korvane.lock" + ": " + reason);
    }
}

// The lock belongs to the open node, not to the process: the holder's own
// thread cannot take it a second time either. (Windows' mutex lets it in.)
TEST(InstanceLock, OnADeviceEvenTheHoldersOwnThreadIsRefused) {
    TempDir dir;
    WriteFile(dir / "hidraw3", "");
    std::string error;
    auto first = InstanceLock::OnDevice(dir / "hidraw3", error);
    ASSERT_TRUE(first) << error;
    EXPECT_FALSE(InstanceLock::OnDevice(dir / "hidraw3", error));
    EXPECT_EQ(error, LockHeldText(dir / "hidraw3"));
}

// A user who may not open the node cannot lock it: the lock is then no
// business of theirs, and nothing is said.
TEST(InstanceLock, ANodeThatCannotBeOpenedIsLeftAloneQuietly) {
    TempDir dir;
    std::string error = "stale";
    EXPECT_FALSE(InstanceLock::OnDevice(dir / "hidraw9", error));
    EXPECT_EQ(error, "");

    WriteFile(dir / "hidraw3", "");
    ASSERT_EQ(chmod((dir / "hidraw3").c_str(), 0), 0);
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    const testing::ChildResult user = testing::RunInChild(
        [&](std::ostream& out, std::ostream&) {
            std::string e = "stale";
            const bool locked = InstanceLock::OnDevice(dir / "hidraw3", e) != nullptr;
            out << e;
            return locked ? 1 : 0;
        },
        testing::RunAs::Unprivileged);
    EXPECT_EQ(user.exitCode, 0);
    EXPECT_EQ(user.out, "");
}

}  // namespace
}  // namespace korvane
