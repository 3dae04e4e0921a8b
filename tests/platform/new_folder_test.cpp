// Making a folder a run needs, on every platform: a new one, one that is
// there already, and a file or a missing parent in the way, named.
#include "platform/new_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/files.h"

namespace korvane {
namespace {

using testing::TempDir;
using testing::WriteFile;

TEST(MakeFolder, MakesTheFolderOrTakesTheOneThatIsThere) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(MakeFolder(dir / "machine", error)) << error;
    EXPECT_TRUE(std::filesystem::is_directory(dir / "machine"));
    WriteFile(dir / "machine/devices.conf", "kept");
    ASSERT_TRUE(MakeFolder(dir / "machine", error)) << error;
    EXPECT_EQ(testing::ReadFile(dir / "machine/devices.conf"), "kept");
}

TEST(MakeFolder, WhatIsInTheWayIsNamed) {
    TempDir dir;
    WriteFile(dir / "file", "x");
    std::string error;
    EXPECT_FALSE(MakeFolder(dir / "file", error));
    EXPECT_EQ(error, dir / "file" + ": is not a directory");  // the same words on every platform
    error.clear();
    EXPECT_FALSE(MakeFolder(dir / "missing/machine", error));
    EXPECT_EQ(error.rfind(dir / "missing/machine" + ": ", 0), 0u) << error;
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

}  // namespace
}  // namespace korvane
