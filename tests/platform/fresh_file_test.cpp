// Writing a small result file where anything may already stand, on every
// platform: exactly the bytes given in place of what stood there, and a
// failure that names the file and writes nothing.
#include "platform/fresh_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/file_checks.h"
#include "support/files.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using testing::kExactBytes;
using testing::NamesIn;
using testing::NamesTheFile;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

TEST(WriteFreshFile, ReplacesWhatStandsThereWithExactlyTheBytes) {
    TempDir dir;
    const std::string path = dir / "FW_Version.ini";
    std::string error;
    ASSERT_TRUE(WriteFreshFile(path, kExactBytes, error)) << error;
    EXPECT_EQ(ReadFile(path), kExactBytes);

    WriteFile(path, "a much longer earlier content");
    ASSERT_TRUE(WriteFreshFile(path, "FW Ver. 0x2307 ", error)) << error;
    EXPECT_EQ(ReadFile(path), "FW Ver. 0x2307 ");

    // A read-only file (which Windows will not delete) is replaced all the
    // same.
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    ASSERT_EQ(fs::status(path).permissions() & fs::perms::owner_write, fs::perms::none);
    EXPECT_TRUE(WriteFreshFile(path, "FW Ver. 0x2309 ", error)) << error;
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(ReadFile(path), "FW Ver. 0x2309 ");
    EXPECT_EQ(NamesIn(dir.Path()), std::vector<std::string>{"FW_Version.ini"});
}

TEST(WriteFreshFile, AFolderInItsPlaceOrAMissingFolderIsNamed) {
    TempDir dir;
    fs::create_directory(dir / "FW_Version.ini");
    std::string error;
    EXPECT_FALSE(WriteFreshFile(dir / "FW_Version.ini", "x", error));
    EXPECT_TRUE(NamesTheFile(error, dir / "FW_Version.ini", "Is a directory"));
    EXPECT_FALSE(WriteFreshFile(dir / "missing/FW_Version.ini", "x", error));
    EXPECT_TRUE(NamesTheFile(error, dir / "missing/FW_Version.ini", "No such file or directory"));
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

}  // namespace
}  // namespace korvane
