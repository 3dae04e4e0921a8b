// korvanew.exe, the windowed program, run as an installer runs it: it shows
// the system's own message boxes and nothing else. The test finds each box
// as a user sees it, reads it and presses its OK button; every failure of
// Korvane's own leaves the screen empty and says itself in the exit status.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "emu/emulated_machine.h"
#include "platform/instance_lock.h"
#include "support/files.h"
#include "windows/windowed_program.h"

namespace korvane {
namespace {

using testing::ChildProcess;

struct Window {
    HWND handle;
    std::string className;
    std::string caption;
};

// The top-level windows the program's thread shows.
std::vector<Window> VisibleWindowsOf(DWORD thread) {
    std::vector<Window> windows;
    EnumThreadWindows(
        thread,
        [](HWND handle, LPARAM found) -> BOOL {
            if (!IsWindowVisible(handle)) return TRUE;
            char className[64] = {};
            char caption[256] = {};
            GetClassNameA(handle, className, sizeof className);
            GetWindowTextA(handle, caption, sizeof caption);
            reinterpret_cast<std::vector<Window>*>(found)->push_back({handle, className, caption});
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    return windows;
}

// The icon a message box shows: its visible static icon control's.
HICON IconOf(HWND box) {
    struct Search {
        HICON icon = nullptr;
    } search;
    EnumChildWindows(
        box,
        [](HWND child, LPARAM found) -> BOOL {
            char className[16] = {};
            GetClassNameA(child, className, sizeof className);
            const LONG_PTR style = GetWindowLongPtrA(child, GWL_STYLE);
            if (lstrcmpiA(className, "Static") != 0 || (style & SS_TYPEMASK) != SS_ICON || !IsWindowVisible(child)) {
                return TRUE;
            }
            reinterpret_cast<Search*>(found)->icon = reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0));
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.icon;
}

// Waits, bounded, until the program ends or shows a window.
std::vector<Window> WindowsShownBeforeItEnds(const ChildProcess& child) {
    std::vector<Window> windows;
    for (int tries = 0; tries < 600 && windows.empty(); ++tries) {
        if (child.Ended(100)) break;
        windows = VisibleWindowsOf(child.ThreadId());
    }
    return windows;
}

// What a run shows: the one box's text, or nothing; and its exit status.
struct Seen {
    std::optional<std::string> box;
    std::optional<DWORD> exitCode;
};

// Runs the program, checks and answers the box it shows (the system's
// kind: modal, OK only, the warning icon, the program's name as caption),
// and waits for its end.
Seen RunWindowed(const std::wstring& arguments, const std::filesystem::path& folder) {
    Seen seen;
    const ChildProcess child(testing::WindowedProgram(), arguments, folder);
    if (!child.Started()) {
        ADD_FAILURE() << "cannot start korvanew.exe: " << child.StartError();
        return seen;
    }
    const std::vector<Window> windows = WindowsShownBeforeItEnds(child);
    if (!windows.empty()) {
        // The box only: the main dialog stays hidden.
        EXPECT_EQ(windows.size(), 1u);
        const Window& box = windows[0];
        EXPECT_EQ(box.className, "#32770");
        EXPECT_EQ(box.caption, "korvanew");
        char text[256] = {};
        GetDlgItemTextA(box.handle, 0xFFFF, text, sizeof text);  // a message box's text
        seen.box = text;
        EXPECT_NE(GetDlgItem(box.handle, IDOK), nullptr);
        EXPECT_EQ(GetDlgItem(box.handle, IDCANCEL), nullptr);
        // Which icon cannot be told from another process under Wine: the
        // host's own test checks that it asks for the warning icon.
        EXPECT_NE(IconOf(box.handle), nullptr);
        PostMessageA(box.handle, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        // The box goes once the program has taken the OK, which a busy
        // machine delays: only then can a second window be told from it.
        for (int tries = 0; tries < 600 && IsWindow(box.handle) && IsWindowVisible(box.handle); ++tries) {
            if (child.Ended(100)) break;
        }
        // A second box would be one of Korvane's own.
        EXPECT_TRUE(WindowsShownBeforeItEnds(child).empty()) << "a second window after \"" << text << "\"";
    }
    if (child.Ended(60000)) seen.exitCode = child.ExitCode();
    return seen;
}

TEST(WindowedProgram, AmongTheSystemsInterfacesFindsNoDigitizerAndShowsOneBox) {
    testing::TempDir work;
    const Seen seen = RunWindowed(L"", work.Path());
    EXPECT_EQ(seen.box, "Device Not Found .");
    EXPECT_EQ(seen.exitCode, 1u);
    EXPECT_FALSE(std::filesystem::exists(work / "FW_Version.ini"));
}

// The emulated digitizer's machine folder, and what stands in the working
// folder, for each way a plain start can end.
struct EmulatedStart {
    const char* name;
    const char* devicesConf;  // nullptr: the default digitizer
    bool fwVersionIsAFolder;
    bool lockHeld;
    std::optional<std::string> box;
    DWORD exitCode;
    bool writesFwVersion;
};

constexpr const char* kNoDigitizer = "[device]\nindex = 0\npath = usb/mouse\ndescriptor = 05 01 09 02 A1 01 C0\n";
constexpr const char* kRefusesToOpen = "[device]\nindex = 0\npath = emu/tarv\nmodel = tarvo\nfail-open = yes\n";

TEST(WindowedProgram, OnTheEmulatedDigitizerShowsOnlyTheSystemsBoxesAndSaysTheRestByItsExitStatus) {
    const EmulatedStart starts[] = {
        {"found: nothing shown, the file written", nullptr, false, false, std::nullopt, 0, true},
        {"no digitizer", kNoDigitizer, false, false, "Device Not Found .", 1, false},
        {"FW_Version.ini is a folder", nullptr, true, false, std::nullopt, 3, false},
        {"another korvane holds the device", nullptr, false, true, std::nullopt, 4, false},
        {"the digitizer refuses to open", kRefusesToOpen, false, false, "Device Not Found .", 5, false},
    };
    for (const EmulatedStart& start : starts) {
        SCOPED_TRACE(start.name);
        testing::TempDir work;
        std::filesystem::create_directory(work / "machine");
        if (start.devicesConf) testing::WriteFile(work / "machine/devices.conf", start.devicesConf);
        if (start.fwVersionIsAFolder) std::filesystem::create_directory(work / "FW_Version.ini");
        std::string error;
        std::unique_ptr<InstanceLock> lock;
        if (start.lockHeld) {
            lock = InstanceLock::OnFile(work / "machine/" + emu::kMachineLockName, error);
            ASSERT_NE(lock, nullptr) << error;
        }

        const Seen seen = RunWindowed(L"--emulate machine", work.Path());
        EXPECT_EQ(seen.box, start.box);
        EXPECT_EQ(seen.exitCode, start.exitCode);
        if (start.writesFwVersion) {
            EXPECT_EQ(testing::ReadFile(work / "FW_Version.ini"), "FW Ver. 0x2307 ");
        } else {
            EXPECT_EQ(std::filesystem::is_directory(work / "FW_Version.ini"), start.fwVersionIsAFolder);
            EXPECT_EQ(std::filesystem::exists(work / "FW_Version.ini"), start.fwVersionIsAFolder);
        }
    }
}

TEST(WindowedProgram, RefusesEveryOtherCommandLineAndAMachineFolderItCannotUseWithNothingShown) {
    testing::TempDir work;
    testing::WriteFile(work / "a-file", "not a folder");
    const std::pair<const wchar_t*, DWORD> runs[] = {
        {L"info", 2},
        {L"--emulate", 2},
        {L"--emulate machine --instant", 2},
        {L"--emulate a-file", 6},
    };
    for (const auto& [arguments, exitCode] : runs) {
        SCOPED_TRACE(std::filesystem::path(arguments).string());
        const Seen seen = RunWindowed(arguments, work.Path());
        EXPECT_EQ(seen.box, std::nullopt);
        EXPECT_EQ(seen.exitCode, exitCode);
        EXPECT_FALSE(std::filesystem::exists(work / "FW_Version.ini"));
    }
}

}  // namespace
}  // namespace korvane
