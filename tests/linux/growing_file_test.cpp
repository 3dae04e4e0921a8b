// A growing file on POSIX beyond what every platform shares
// (tests/platform/growing_file_test.cpp): a symbolic link at its path is
// replaced, never written through.
#include "platform/growing_file.h"

#include <gtest/gtest.h>

#include <filesystem>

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

}  // namespace
}  // namespace korvane
