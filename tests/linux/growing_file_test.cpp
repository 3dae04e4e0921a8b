// A growing file on POSIX beyond what every platform shares
// (tests/platform/growing_file_test.cpp): a symbolic link at its path is
// replaced, never written through, and a node that is no file is refused.
#include "platform/growing_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"

namespace korvane {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

TEST(GrowingFile, IsMadeAnewInPlaceOfALinkNeverThroughIt) {
    TempDir dir;
    WriteFile(dir / "elsewhere", "keep me");
    std::filesystem::create_symlink(dir / "elsewhere", dir / "link");
    std::string error;
    std::unique_ptr<GrowingFile> file = GrowingFile::Create(dir / "link", error);
    ASSERT_TRUE(file) << error;
    ASSERT_TRUE(file->Append("one\n", error)) << error;
    EXPECT_EQ(ReadFile(dir / "link"), "one\n");
    ASSERT_TRUE(file->Append("two\n", error)) << error;
    EXPECT_EQ(ReadFile(dir / "link"), "one\ntwo\n");
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "link"));
    EXPECT_EQ(ReadFile(dir / "elsewhere"), "keep me");
}

// What is not a file or a link is never removed to make room: a FIFO, and
// as root a device node (made in the test's folder, like /dev/null's).
TEST(GrowingFile, RefusesToReplaceWhatIsNeitherAFileNorALink) {
    TempDir dir;
    std::vector<std::string> nodes = {dir / "fifo"};
    ASSERT_EQ(mkfifo(nodes[0].c_str(), 0600), 0);
    if (geteuid() == 0) {
        nodes.push_back(dir / "null");
        ASSERT_EQ(mknod(nodes[1].c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
    }
    for (const std::string& node : nodes) {
        SCOPED_TRACE(node);
        std::string error;
        EXPECT_FALSE(GrowingFile::Create(node, error));
        EXPECT_EQ(error, node + ": not a regular file");
        struct stat after {};
        ASSERT_EQ(lstat(node.c_str(), &after), 0);
        EXPECT_FALSE(S_ISREG(after.st_mode));
    }
}

}  // namespace
}  // namespace korvane
