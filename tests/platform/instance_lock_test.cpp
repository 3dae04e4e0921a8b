// One korvane at a time on a device, on every platform: whoever comes
// second is told who holds the lock, and the lock is free again once its
// holder lets it go. Another run is another thread here: each platform's
// lock keeps out a second taker in the same process too.
#include "platform/instance_lock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "platform/file_checks.h"
#include "support/files.h"

namespace korvane {
namespace {

using testing::NamesTheFile;
using testing::TempDir;
using testing::WriteFile;

using TakeLock = std::function<std::unique_ptr<InstanceLock>(const std::string& path, std::string& error)>;

// Whether another run takes the lock now; its error in error.
bool TakenFromElsewhere(const TakeLock& take, const std::string& path, std::string& error) {
    bool taken = false;
    std::thread([&] { taken = take(path, error) != nullptr; }).join();
    return taken;
}

TEST(InstanceLock, OnlyOneHolderAtATimeAndTheMessageNamesWhatItHolds) {
    struct Case {
        const char* what;
        TakeLock take;
        const char* name;
        // A second try from the holder's own thread fails too. (Not so on a
        // device on Windows, whose mutex lets the thread that holds it in
        // again: there only another run counts.)
        bool sameThreadRefused;
    };
    // Tests stand a regular file in for the device node.
    const Case cases[] = {
        {"on a file", &InstanceLock::OnFile, "korvane.lock", true},
        {"on a device", &InstanceLock::OnDevice, "hidraw3", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir / c.name;
        WriteFile(dir / "hidraw3", "");
        std::string error;
        auto first = c.take(path, error);
        ASSERT_TRUE(first) << error;
        EXPECT_FALSE(TakenFromElsewhere(c.take, path, error));
        EXPECT_EQ(error, "another korvane is driving the device (it holds " + path + "); wait for it to finish");
        EXPECT_EQ(error, LockHeldText(path));
        if (c.sameThreadRefused) {
            EXPECT_FALSE(c.take(path, error));
            EXPECT_EQ(error, LockHeldText(path));
        }
        first.reset();
        EXPECT_TRUE(TakenFromElsewhere(c.take, path, error)) << error;
        EXPECT_TRUE(c.take(path, error)) << error;
    }
}

TEST(InstanceLock, OnAFileWhatCannotHoldTheLockIsNamed) {
    TempDir dir;
    std::string error;
    EXPECT_FALSE(InstanceLock::OnFile(dir / "missing/korvane.lock", error));
    EXPECT_TRUE(
        NamesTheFile(error, dir / "missing/korvane.lock", "No such file or directory", "cannot open the lock file "));
    std::filesystem::create_directory(dir / "folder.lock");
    EXPECT_FALSE(InstanceLock::OnFile(dir / "folder.lock", error));
    EXPECT_TRUE(
        NamesTheFile(error, dir / "folder.lock", "is a directory, not a regular file", "cannot open the lock file "));
}

}  // namespace
}  // namespace korvane
