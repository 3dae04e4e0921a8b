// A folder that root makes in a user's folder is the user's, as the files
// written there are: `sudo korvane --emulate ~user/new` leaves a machine
// that the user's own runs can lock and write.
#include "platform/new_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sstream>

#include "app/korvane_app.h"
#include "linux/child_process.h"
#include "support/files.h"

namespace korvane {
namespace {

using testing::kNobody;
using testing::TempDir;

TEST(MakeFolder, RootsFolderInAUsersFolderIsTheUsers) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    TempDir dir;
    const std::string home = dir / "home";
    ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
    ASSERT_EQ(chown(home.c_str(), kNobody, kNobody), 0);
    std::ostringstream out, err;
    ASSERT_EQ(RunKorvane({"--emulate", home + "/new", "--instant", "info"}, out, err), 0) << err.str();
    struct stat folder {};
    ASSERT_EQ(stat((home + "/new").c_str(), &folder), 0);
    EXPECT_EQ(folder.st_uid, kNobody);
    EXPECT_EQ(folder.st_gid, kNobody);
    // The user's own run then drives the machine root made.
    const testing::ChildResult user = testing::RunInChild(
        [&](std::ostream& o, std::ostream& e) {
            return RunKorvane({"--emulate", home + "/new", "--instant", "version"}, o, e);
        },
        testing::RunAs::Unprivileged);
    EXPECT_EQ(user.exitCode, 0) << user.err;
}

}  // namespace
}  // namespace korvane
