// The Windows pieces that write and read korvane's files and hold its
// locks: bytes exactly as given (no CR LF translation), a replacement the C
// runtime's rename() would refuse, no link followed, nothing left behind.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/atomic_file.h"
#include "platform/bounded_read.h"
#include "platform/file_patch.h"
#include "platform/fresh_file.h"
#include "platform/instance_lock.h"
#include "support/files.h"

namespace korvane {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Line ends a text-mode write would have translated.
constexpr std::string_view kBytes = "FW Ver. 0x2309 \n\r\n\x1a end";

size_t FilesIn(const std::filesystem::path& folder) {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

TEST(WindowsFreshFile, ReplacesWhatStandsThereWithExactlyTheBytes) {
    TempDir dir;
    const std::string path = dir / "FW_Version.ini";
    std::string error;
    ASSERT_TRUE(WriteFreshFile(path, kBytes, error)) << error;
    EXPECT_EQ(ReadFile(path), kBytes);

    WriteFile(path, "a much longer earlier content");
    ASSERT_TRUE(WriteFreshFile(path, "FW Ver. 0x2307 ", error)) << error;
    EXPECT_EQ(ReadFile(path), "FW Ver. 0x2307 ");

    // A read-only file cannot be deleted: it is rewritten in place.
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(WriteFreshFile(path, "FW Ver. 0x2309 ", error)) << error;
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(ReadFile(path), "FW Ver. 0x2309 ");
    EXPECT_EQ(FilesIn(dir.Path()), 1u);
}

TEST(WindowsFreshFile, AFolderInItsPlaceOrAMissingFolderIsNamed) {
    TempDir dir;
    std::filesystem::create_directory(dir / "FW_Version.ini");
    std::string error;
    EXPECT_FALSE(WriteFreshFile(dir / "FW_Version.ini", "x", error));
    EXPECT_EQ(error.rfind(dir / "FW_Version.ini: ", 0), 0u) << error;
    EXPECT_FALSE(WriteFreshFile(dir / "missing/FW_Version.ini", "x", error));
    EXPECT_EQ(error.rfind(dir / "missing/FW_Version.ini: ", 0), 0u) << error;
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

TEST(WindowsAtomicFile, ReplacesAnExistingFileWholeAndLeavesNothingElse) {
    TempDir dir;
    const std::string path = dir / "device0.state";
    WriteFile(path, "the old state, longer than the new one");
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(path, kBytes, ExistingFile::Replace, error)) << error;
    EXPECT_EQ(ReadFile(path), kBytes);
    EXPECT_EQ(FilesIn(dir.Path()), 1u);
}

TEST(WindowsAtomicFile, KeepLeavesAFileAlreadyThere) {
    TempDir dir;
    const std::string path = dir / "devices.conf";
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(path, "first", ExistingFile::Keep, error)) << error;
    ASSERT_TRUE(WriteFileAtomically(path, "second", ExistingFile::Keep, error)) << error;
    EXPECT_EQ(ReadFile(path), "first");
    EXPECT_EQ(FilesIn(dir.Path()), 1u);
}

TEST(WindowsAtomicFile, AFailureNamesTheFileAndLeavesNothingBehind) {
    TempDir dir;
    std::filesystem::create_directory(dir / "device0.flash");
    std::string error;
    EXPECT_FALSE(WriteFileAtomically(dir / "device0.flash", "x", ExistingFile::Replace, error));
    EXPECT_EQ(error.rfind(dir / "device0.flash: ", 0), 0u) << error;
    EXPECT_EQ(FilesIn(dir.Path()), 1u);  // the folder that was in the way
}

TEST(WindowsFilePatch, WritesOnlyTheBytesGiven) {
    TempDir dir;
    const std::string path = dir / "device0.flash";
    WriteFile(path, std::string(16, '\xFF'));
    std::string error;
    ASSERT_TRUE(WriteIntoFile(path, 4, "\n\r\n", error)) << error;
    EXPECT_EQ(ReadFile(path), "\xFF\xFF\xFF\xFF\n\r\n" + std::string(9, '\xFF'));
    EXPECT_FALSE(WriteIntoFile(dir / "missing.flash", 0, "x", error));
    EXPECT_EQ(error.rfind(dir / "missing.flash: ", 0), 0u) << error;
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.flash"));
}

TEST(WindowsBoundedRead, ReadsExactlyWithinTheBoundAndRefusesMore) {
    TempDir dir;
    WriteFile(dir / "state", std::string(kBytes));
    bool missing = true;
    std::string error;
    EXPECT_EQ(ReadBoundedFile(dir / "state", {kBytes.size()}, missing, error), std::string(kBytes));
    EXPECT_FALSE(missing);

    EXPECT_FALSE(ReadBoundedFile(dir / "state", {kBytes.size() - 1}, missing, error));
    EXPECT_EQ(error, dir / "state: is " + std::to_string(kBytes.size()) + " bytes, more than the " +
                         std::to_string(kBytes.size() - 1) + " bytes such a file may hold");

    EXPECT_FALSE(ReadBoundedFile(dir / "nothing", {64}, missing, error));
    EXPECT_TRUE(missing);
    EXPECT_EQ(error, "");

    std::filesystem::create_directory(dir / "folder");
    EXPECT_FALSE(ReadBoundedFile(dir / "folder", {64}, missing, error));
    EXPECT_FALSE(missing);
    EXPECT_EQ(error.rfind(dir / "folder: ", 0), 0u) << error;
}

TEST(WindowsInstanceLock, OnAFileOnlyOneHolderAtATime) {
    TempDir dir;
    const std::string path = dir / "korvane.lock";
    std::string error;
    auto first = InstanceLock::OnFile(path, error);
    ASSERT_TRUE(first) << error;
    EXPECT_FALSE(InstanceLock::OnFile(path, error));
    EXPECT_EQ(error, LockHeldText(path));
    first.reset();
    EXPECT_TRUE(InstanceLock::OnFile(path, error)) << error;

    std::filesystem::create_directory(dir / "folder.lock");
    EXPECT_FALSE(InstanceLock::OnFile(dir / "folder.lock", error));
    EXPECT_NE(error.find(dir / "folder.lock"), std::string::npos) << error;
}

TEST(WindowsInstanceLock, OnADeviceOnlyOneHolderAtATime) {
    const std::string path = "\\\\?\\hid#vid_2a94&pid_5241#korvane-test-" + std::to_string(GetCurrentProcessId());
    std::string error;
    auto held = InstanceLock::OnDevice(path, error);
    ASSERT_TRUE(held) << error;
    // Another run: another thread, as a mutex lets its own holder in again.
    const auto tryFromElsewhere = [&] {
        std::string elsewhere;
        bool taken = false;
        std::thread([&] { taken = InstanceLock::OnDevice(path, elsewhere) != nullptr; }).join();
        error = elsewhere;
        return taken;
    };
    EXPECT_FALSE(tryFromElsewhere());
    EXPECT_EQ(error, LockHeldText(path));
    // The same interface, its path written in other case.
    std::string upper = path;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    std::string ignored;
    std::thread([&] { EXPECT_FALSE(InstanceLock::OnDevice(upper, ignored)); }).join();

    held.reset();
    EXPECT_TRUE(tryFromElsewhere()) << error;
}

// Names outside the ANSI code page, given as UTF-8, reach the file system
// as they are: none is lost to "?".
TEST(WindowsFileNames, NamesOutsideTheAnsiCodePageAreKept) {
    TempDir dir;
    const std::filesystem::path wideFolder = std::filesystem::path(dir.Path()) / L"\u6a5f\u68b0 \u00e4";
    ASSERT_TRUE(std::filesystem::create_directory(wideFolder));
    const std::string folder = dir / "\xe6\xa9\x9f\xe6\xa2\xb0 \xc3\xa4";  // the same name in UTF-8
    std::string error;
    ASSERT_TRUE(WriteFreshFile(folder + "/FW_Version.ini", "FW Ver. 0x2309 ", error)) << error;
    ASSERT_TRUE(WriteFileAtomically(folder + "/device0.state", "mode = firmware\n", ExistingFile::Replace, error))
        << error;
    ASSERT_TRUE(WriteIntoFile(folder + "/device0.state", 0, "M", error)) << error;
    bool missing = true;
    EXPECT_EQ(ReadBoundedFile(folder + "/device0.state", {64}, missing, error), "Mode = firmware\n") << error;
    EXPECT_TRUE(InstanceLock::OnFile(folder + "/korvane.lock", error)) << error;

    std::ifstream written(wideFolder / L"FW_Version.ini", std::ios::binary);
    std::string content;
    std::getline(written, content);
    EXPECT_EQ(content, "FW Ver. 0x2309 ");
    EXPECT_TRUE(std::filesystem::exists(wideFolder / L"device0.state"));
    EXPECT_TRUE(std::filesystem::exists(wideFolder / L"korvane.lock"));
    EXPECT_EQ(FilesIn(dir.Path()), 1u);
    EXPECT_EQ(FilesIn(wideFolder), 3u);

    // A failure names the file in UTF-8 too.
    EXPECT_FALSE(WriteIntoFile(folder + "/missing", 0, "x", error));
    EXPECT_EQ(error.rfind(folder + "/missing: ", 0), 0u) << error;
}

}  // namespace
}  // namespace korvane
