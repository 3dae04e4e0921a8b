#include "platform/growing_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/files.h"

namespace korvane {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Whatever stood at the path, the file is made anew there, and a link is
// replaced, never written through.
TEST(GrowingFile, IsMadeAnewInPlaceOfAFileOrALinkAndKeepsEachPiece) {
    TempDir dir;
    WriteFile(dir / "elsewhere", "keep me");
    std::filesystem::create_symlink(dir / "elsewhere", dir / "link");
    WriteFile(dir / "old", "an old trace, longer than the new one");
    for (const char* name : {"link", "old", "new"}) {
        SCOPED_TRACE(name);
        std::string error;
        std::unique_ptr<GrowingFile> file = GrowingFile::Create(dir / name, error);
        ASSERT_TRUE(file) << error;
        ASSERT_TRUE(file->Append("one\n", error)) << error;
        // Each piece is in the file as soon as it is appended.
        EXPECT_EQ(ReadFile(dir / name), "one\n");
        ASSERT_TRUE(file->Append("two\n", error)) << error;
        EXPECT_EQ(ReadFile(dir / name), "one\ntwo\n");
        EXPECT_FALSE(std::filesystem::is_symlink(dir / name));
    }
    EXPECT_EQ(ReadFile(dir / "elsewhere"), "keep me");

    std::string error;
    EXPECT_FALSE(GrowingFile::Create(dir / "no/folder/t.jsonl", error));
    EXPECT_EQ(error, dir / "no/folder/t.jsonl" + ": No such file or directory");
}

}  // namespace
}  // namespace korvane
