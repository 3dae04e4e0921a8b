// Replacing a file whole, on every platform: exactly the bytes given,
// nothing left beside it, a file already there kept when asked, and a
// failure that names the file.
#include "platform/atomic_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/file_checks.h"
#include "support/files.h"

namespace korvane {
namespace {

using testing::kExactBytes;
using testing::NamesIn;
using testing::NamesTheFile;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

TEST(WriteFileAtomically, ReplacesTheFileWholeAndLeavesNothingElse) {
    TempDir dir;
    WriteFile(dir / "state", "the old state, longer than the new one");
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(dir / "state", kExactBytes, ExistingFile::Replace, error)) << error;
    EXPECT_EQ(ReadFile(dir / "state"), kExactBytes);
    EXPECT_EQ(NamesIn(dir.Path()), std::vector<std::string>{"state"});
}

TEST(WriteFileAtomically, KeepLeavesAFileAlreadyThere) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(dir / "conf", "first", ExistingFile::Keep, error)) << error;
    ASSERT_TRUE(WriteFileAtomically(dir / "conf", "second", ExistingFile::Keep, error)) << error;
    EXPECT_EQ(ReadFile(dir / "conf"), "first");
    EXPECT_EQ(NamesIn(dir.Path()), std::vector<std::string>{"conf"});
}

TEST(WriteFileAtomically, AFailureNamesTheFileAndLeavesNothingBehind) {
    TempDir dir;
    std::filesystem::create_directory(dir / "state");  // no file can be put in place of a folder
    std::string error;
    EXPECT_FALSE(WriteFileAtomically(dir / "state", "new", ExistingFile::Replace, error));
    EXPECT_EQ(error, dir / "state" + ": Is a directory");
    EXPECT_EQ(NamesIn(dir.Path()), std::vector<std::string>{"state"});  // the folder that was in the way
    EXPECT_FALSE(WriteFileAtomically(dir / "missing/state", "new", ExistingFile::Replace, error));
    EXPECT_TRUE(NamesTheFile(error, dir / "missing/state", "No such file or directory"));
    EXPECT_EQ(NamesIn(dir.Path()), std::vector<std::string>{"state"});
}

}  // namespace
}  // namespace korvane
