// Overwriting part of a file in place, on every platform: only the bytes
// given, exactly, and never a file made where none was.
#include "platform/file_patch.h"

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

TEST(WriteIntoFile, WritesOnlyTheBytesGiven) {
    TempDir dir;
    const std::string path = dir / "device0.flash";
    WriteFile(path, std::string(16, '\xFF'));
    std::string error;
    ASSERT_TRUE(WriteIntoFile(path, 4, "\n\r\n", error)) << error;
    EXPECT_EQ(ReadFile(path), "\xFF\xFF\xFF\xFF\n\r\n" + std::string(9, '\xFF'));
    EXPECT_FALSE(WriteIntoFile(dir / "missing.flash", 0, "x", error));
    EXPECT_TRUE(NamesTheFile(error, dir / "missing.flash", "No such file or directory"));
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.flash"));
}

}  // namespace
}  // namespace korvane
