/*
 * Writes the firmware version file inside a temporary folder and reads it back, checking the exact
 * bytes, what happens to a longer file or a symlink already at that path, and the error text of a
 * failed write.
 */
#include "hid/fw_version_file.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "test_support.h"

namespace korvane {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

TEST(FwVersionFile, HoldsTheVersionWithOneTrailingSpaceAndNoLineEnd) {
    TempDir dir;
    std::string error;
    // Longer than the new text, so any bytes left over from it would break the exact comparison
    // below.
    WriteFile(dir / "FW_Version.ini", "a much longer earlier content\r\n");
    ASSERT_TRUE(WriteFwVersionFile(dir / "FW_Version.ini", 0x2309, error)) << error;
    EXPECT_EQ(ReadFile(dir / "FW_Version.ini"), "FW Ver. 0x2309 ");
    // Hex digits come out in lower case and are not padded to four.
    EXPECT_EQ(FwVersionText(0xABC), "FW Ver. 0xabc ");
}

TEST(FwVersionFile, APlantedSymlinkIsReplacedNotFollowed) {
    TempDir dir;
    WriteFile(dir / "victim", "precious");
    ASSERT_EQ(symlink((dir / "victim").c_str(), (dir / "FW_Version.ini").c_str()), 0);
    std::string error;
    ASSERT_TRUE(WriteFwVersionFile(dir / "FW_Version.ini", 0x2307, error)) << error;
    EXPECT_EQ(ReadFile(dir / "victim"), "precious");
    EXPECT_EQ(ReadFile(dir / "FW_Version.ini"), "FW Ver. 0x2307 ");
}

TEST(FwVersionFile, FailureNamesTheReason) {
    TempDir dir;
    std::string error;
    EXPECT_FALSE(WriteFwVersionFile(dir / "no/such/folder/FW_Version.ini", 1, error));
    EXPECT_EQ(error, "No such file or directory");
}

}  // namespace
}  // namespace korvane
