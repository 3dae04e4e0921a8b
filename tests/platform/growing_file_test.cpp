// A file written as the run goes, on every platform: made anew in place of
// what stood there, each piece in the file as soon as it is appended.
#include "platform/growing_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/file_checks.h"
#include "support/files.h"

namespace korvane {
namespace {

using testing::NamesTheFile;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

TEST(GrowingFile, IsMadeAnewInPlaceOfAFileAndKeepsEachPiece) {
    TempDir dir;
    WriteFile(dir / "old", "an old trace, longer than the new one");
    for (const char* name : {"old", "new"}) {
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
}

TEST(GrowingFile, AMissingFolderIsNamed) {
    TempDir dir;
    std::string error;
    EXPECT_FALSE(GrowingFile::Create(dir / "no/folder/t.jsonl", error));
    EXPECT_TRUE(NamesTheFile(error, dir / "no/folder/t.jsonl", "No such file or directory"));
}

}  // namespace
}  // namespace korvane
