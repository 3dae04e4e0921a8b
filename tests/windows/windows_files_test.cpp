// Korvane's files and locks on Windows beyond what every platform shares
// (tests/platform/): names outside the ANSI code page, and one device lock
// per HID interface whatever case its path is written in.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "platform/atomic_file.h"
#include "platform/bounded_read.h"
#include "platform/file_patch.h"
#include "platform/fresh_file.h"
#include "platform/growing_file.h"
#include "platform/instance_lock.h"
#include "support/files.h"

namespace korvane {
namespace {

using testing::TempDir;

size_t FilesIn(const std::filesystem::path& folder) {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

// An interface's path, which no file backs, in any case it is written in.
TEST(WindowsInstanceLock, AnInterfaceIsOneLockWhateverCaseItsPathIsWrittenIn) {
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
    // A trace made anew where an earlier one stands, which goes by its name.
    for (const char* content : {"earlier\n", "later\n"}) {
        const std::unique_ptr<GrowingFile> trace = GrowingFile::Create(folder + "/trace.jsonl", error);
        ASSERT_TRUE(trace) << error;
        EXPECT_TRUE(trace->Append(content, error)) << error;
    }

    std::ifstream written(wideFolder / L"FW_Version.ini", std::ios::binary);
    std::string content;
    std::getline(written, content);
    EXPECT_EQ(content, "FW Ver. 0x2309 ");
    EXPECT_TRUE(std::filesystem::exists(wideFolder / L"device0.state"));
    EXPECT_TRUE(std::filesystem::exists(wideFolder / L"korvane.lock"));
    std::ifstream trace(wideFolder / L"trace.jsonl", std::ios::binary);
    std::getline(trace, content);
    EXPECT_EQ(content, "later");
    EXPECT_EQ(FilesIn(dir.Path()), 1u);
    EXPECT_EQ(FilesIn(wideFolder), 4u);

    // A failure names the file in UTF-8 too.
    EXPECT_FALSE(WriteIntoFile(folder + "/missing", 0, "x", error));
    EXPECT_EQ(error.rfind(folder + "/missing: ", 0), 0u) << error;
}

}  // namespace
}  // namespace korvane
