// korvanew.exe, the windowed program, run as an installer runs it: it shows
// the system's own message boxes and nothing else. The test finds each box
// as a user sees it, reads it and presses its OK button; every failure of
// Korvane's own leaves the screen empty and says itself in the exit status.
// An update or a verify is watched as a user watches it: its window, its
// status text and bar as they move, a close that is refused, its last box.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "emu/devices_conf.h"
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

// The enumerations' callbacks are the system's CALLBACK (__stdcall): a
// lambda, cdecl on i686, would not do.
BOOL CALLBACK AddVisibleWindow(HWND handle, LPARAM found) {
    if (!IsWindowVisible(handle)) return TRUE;
    char className[64] = {};
    char caption[256] = {};
    GetClassNameA(handle, className, sizeof className);
    GetWindowTextA(handle, caption, sizeof caption);
    reinterpret_cast<std::vector<Window>*>(found)->push_back({handle, className, caption});
    return TRUE;
}

// The top-level windows the program's thread shows.
std::vector<Window> VisibleWindowsOf(DWORD thread) {
    std::vector<Window> windows;
    EnumThreadWindows(thread, AddVisibleWindow, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

BOOL CALLBACK FindIconControl(HWND child, LPARAM found) {
    char className[16] = {};
    GetClassNameA(child, className, sizeof className);
    const LONG_PTR style = GetWindowLongPtrA(child, GWL_STYLE);
    if (lstrcmpiA(className, "Static") != 0 || (style & SS_TYPEMASK) != SS_ICON || !IsWindowVisible(child)) {
        return TRUE;
    }
    *reinterpret_cast<HICON*>(found) = reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0));
    return FALSE;
}

// The icon a message box shows: its visible static icon control's.
HICON IconOf(HWND box) {
    HICON icon = nullptr;
    EnumChildWindows(box, FindIconControl, reinterpret_cast<LPARAM>(&icon));
    return icon;
}

// How long the program may take to show a window, take an answer or end:
// under Wine in an emulated guest on a busy machine a start that takes a
// second here took over a minute.
constexpr ULONGLONG kGenerousMs = 5 * 60 * 1000;

// Waits, bounded, until the program ends or shows a window.
std::vector<Window> WindowsShownBeforeItEnds(const ChildProcess& child) {
    std::vector<Window> windows;
    const ULONGLONG deadline = GetTickCount64() + kGenerousMs;
    while (windows.empty() && GetTickCount64() < deadline) {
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
        const ULONGLONG deadline = GetTickCount64() + kGenerousMs;
        while (IsWindow(box.handle) && IsWindowVisible(box.handle) && GetTickCount64() < deadline) {
            if (child.Ended(100)) break;
        }
        // A second box would be one of Korvane's own.
        EXPECT_TRUE(WindowsShownBeforeItEnds(child).empty()) << "a second window after \"" << text << "\"";
    }
    if (child.Ended(static_cast<DWORD>(kGenerousMs))) seen.exitCode = child.ExitCode();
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
        {L"update --verify --emulate machine", 2},
        {L"verify --instant --emulate machine", 2},
        {L"version --emulate machine", 2},
        {L"update verify", 2},
        {L"update --all --emulate machine", 2},
        {L"update --emulate a-file", 6},
        {L"verify --emulate a-file", 6},
    };
    for (const auto& [arguments, exitCode] : runs) {
        SCOPED_TRACE(std::filesystem::path(arguments).string());
        const Seen seen = RunWindowed(arguments, work.Path());
        EXPECT_EQ(seen.box, std::nullopt);
        EXPECT_EQ(seen.exitCode, exitCode);
        EXPECT_FALSE(std::filesystem::exists(work / "FW_Version.ini"));
    }
}

// A watched run's window is found by its update button's caption, which
// says what runs.
constexpr const char* kUpdateCaption = "FW updating now.  Please don't close it";
constexpr const char* kVerifyCaption = "Verifying the firmware now.  Please don't close it";

// A whole watched run with real waits takes about a minute on an idle
// machine; a busy one stretches it several times over.
constexpr ULONGLONG kWatchedRunLimitMs = 6 * 60 * 1000;
// What a message sent to the program's window may take: it is answered
// between two of the protocol's waits.
constexpr UINT kAnswerLimitMs = 60 * 1000;

// The visible top-level window of the thread that holds the update button.
HWND WatchedWindowOf(DWORD thread) {
    for (const Window& window : VisibleWindowsOf(thread)) {
        for (const char* caption : {kUpdateCaption, kVerifyCaption}) {
            if (FindWindowExA(window.handle, nullptr, "Button", caption) != nullptr) return window.handle;
        }
    }
    return nullptr;
}

// A message sent to another process's window, answered within the limit.
std::optional<LRESULT> Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    DWORD_PTR result = 0;
    if (SendMessageTimeoutA(window, message, wParam, lParam, SMTO_NORMAL, kAnswerLimitMs, &result) == 0) {
        return std::nullopt;
    }
    return static_cast<LRESULT>(result);
}

// A control's text as the program answers WM_GETTEXT.
std::optional<std::string> TextOf(HWND control) {
    char text[512] = {};
    if (!Send(control, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text))) return std::nullopt;
    return std::string(text);
}

// The count a progress text tells ("Update 2309h FW 12 / 770 ": 12 of 770).
std::optional<std::pair<int, int>> CountIn(const std::string& text) {
    const auto slash = text.rfind(" / ");
    if (slash == std::string::npos) return std::nullopt;
    const auto start = text.find_last_of(' ', slash - 1);
    int done = 0;
    int total = 0;
    if (std::sscanf(text.c_str() + (start == std::string::npos ? 0 : start + 1), "%d / %d", &done, &total) != 2) {
        return std::nullopt;
    }
    return std::pair(done, total);
}

struct Child {
    HWND handle;
    int id;
    std::string className;
    RECT rect;
};

BOOL CALLBACK AddVisibleChild(HWND handle, LPARAM found) {
    if (!IsWindowVisible(handle)) return TRUE;
    Child child{handle, GetDlgCtrlID(handle), "", {}};
    char className[64] = {};
    GetClassNameA(handle, className, sizeof className);
    child.className = className;
    GetWindowRect(handle, &child.rect);
    reinterpret_cast<std::vector<Child>*>(found)->push_back(child);
    return TRUE;
}

std::vector<Child> VisibleChildrenOf(HWND window) {
    std::vector<Child> children;
    EnumChildWindows(window, AddVisibleChild, reinterpret_cast<LPARAM>(&children));
    return children;
}

// The window as a user sees it: a title bar with the program's title, and
// only the update button, the status text, the stage with its percentage
// and a progress bar, one apart from the other.
void ExpectWatchedLayout(HWND window) {
    char caption[64] = {};
    GetWindowTextA(window, caption, sizeof caption);
    EXPECT_STREQ(caption, "korvanew");
    EXPECT_EQ(GetWindowLongPtrA(window, GWL_STYLE) & WS_CAPTION, WS_CAPTION);
    const std::vector<Child> children = VisibleChildrenOf(window);
    ASSERT_EQ(children.size(), 4u);
    std::set<std::string> shown;
    for (const Child& child : children) {
        if (child.id == 1012) shown.insert("button " + child.className);
        if (child.id == 1000) shown.insert("status " + child.className);
        if (child.id == 0 && lstrcmpiA(child.className.c_str(), "Static") == 0) shown.insert("stage");
        if (lstrcmpiA(child.className.c_str(), PROGRESS_CLASSA) == 0) shown.insert("bar");
    }
    EXPECT_EQ(shown, (std::set<std::string>{"button Button", "status Static", "stage", "bar"}));
    RECT frame;
    GetWindowRect(window, &frame);
    for (size_t i = 0; i < children.size(); ++i) {
        RECT inside;
        EXPECT_TRUE(IntersectRect(&inside, &children[i].rect, &frame) && EqualRect(&inside, &children[i].rect))
            << children[i].className << " outside the window";
        for (size_t j = i + 1; j < children.size(); ++j) {
            RECT overlap;
            EXPECT_FALSE(IntersectRect(&overlap, &children[i].rect, &children[j].rect))
                << children[i].className << " overlaps " << children[j].className;
        }
    }
}

// What a user saw of a watched run.
struct Watched {
    bool windowShown = false;
    std::vector<std::string> progressTexts;  // the different status texts with a count, in order
    // Closing was tried once the first count was shown; how many texts had
    // been seen then, and whether the window was still there after.
    std::optional<size_t> textsBeforeClose;
    bool shownAfterClose = false;
    // Whether the session was asked whether it may end, and what the
    // window answered.
    std::optional<LRESULT> endSessionAnswer;
    // The percentages the stage's words said, and where the bar stood
    // each time; the last seen once the outcome's box was up.
    std::vector<int> percents;
    int barsAgreeing = 0;  // the times the bar stood at the percentage the words said
    std::string lastWords;
    std::vector<std::string> boxes;  // the message boxes' texts, each answered with OK
    std::optional<DWORD> exitCode;
};

// Tries to close the window every way a user can while its command runs,
// and clicks its button; each is answered before the next.
void TryToClose(HWND window) {
    EXPECT_TRUE(Send(window, WM_CLOSE, 0, 0));
    EXPECT_TRUE(Send(window, WM_SYSCOMMAND, SC_CLOSE, 0));
    EXPECT_TRUE(Send(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0));
    EXPECT_TRUE(
        Send(window, WM_COMMAND, MAKEWPARAM(1012, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, 1012))));
}

// The stage's words ("Writing the firmware: 45%") and their percentage.
std::optional<std::pair<std::string, int>> StageOf(HWND window) {
    for (const Child& child : VisibleChildrenOf(window)) {
        if (child.id != 0 || lstrcmpiA(child.className.c_str(), "Static") != 0) continue;
        const std::optional<std::string> words = TextOf(child.handle);
        int percent = -1;
        const auto space = words ? words->rfind(' ') : std::string::npos;
        if (!words ||
            std::sscanf(words->c_str() + (space == std::string::npos ? 0 : space + 1), "%d%%", &percent) != 1) {
            return std::nullopt;
        }
        return std::pair(*words, percent);
    }
    return std::nullopt;
}

// Runs the program, watches its window until it ends, tries to close it
// once its first count is shown, and answers each box it shows with OK.
Watched WatchRun(const std::wstring& arguments, const std::filesystem::path& folder) {
    Watched seen;
    const ChildProcess child(testing::WindowedProgram(), arguments, folder);
    if (!child.Started()) {
        ADD_FAILURE() << "cannot start korvanew.exe: " << child.StartError();
        return seen;
    }
    const ULONGLONG deadline = GetTickCount64() + kWatchedRunLimitMs;
    HWND window = nullptr;
    std::set<HWND> answered;
    while (!child.Ended(50) && GetTickCount64() < deadline) {
        if (window == nullptr) {
            window = WatchedWindowOf(child.ThreadId());
            if (window == nullptr) continue;
            seen.windowShown = true;
            ExpectWatchedLayout(window);
        }
        // Every other window is one of the system's boxes, under the
        // program's name, with OK alone.
        for (const Window& shown : VisibleWindowsOf(child.ThreadId())) {
            if (shown.handle == window || answered.count(shown.handle) != 0) continue;
            EXPECT_EQ(shown.className, "#32770");
            EXPECT_EQ(shown.caption, "korvanew");
            EXPECT_NE(GetDlgItem(shown.handle, IDOK), nullptr);
            EXPECT_EQ(GetDlgItem(shown.handle, IDCANCEL), nullptr);
            char text[512] = {};
            GetDlgItemTextA(shown.handle, 0xFFFF, text, sizeof text);  // a message box's text
            seen.boxes.push_back(text);
            answered.insert(shown.handle);
            // Where the window stands while the box is up.
            if (const auto stage = StageOf(window)) {
                seen.lastWords = stage->first;
                seen.percents.push_back(stage->second);
            }
            PostMessageA(shown.handle, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        }
        if (const auto stage = IsWindowVisible(window) ? StageOf(window) : std::nullopt) {
            if (seen.percents.empty() || seen.percents.back() != stage->second) seen.percents.push_back(stage->second);
            const HWND bar = FindWindowExA(window, nullptr, PROGRESS_CLASSA, nullptr);
            if (Send(bar, PBM_GETPOS, 0, 0) == stage->second && Send(bar, PBM_GETRANGE, FALSE, 0) == 100) {
                ++seen.barsAgreeing;
            }
        }
        const HWND status = GetDlgItem(window, 1000);
        const std::optional<std::string> text = IsWindowVisible(window) ? TextOf(status) : std::nullopt;
        const std::optional<std::pair<int, int>> count = text ? CountIn(*text) : std::nullopt;
        if (!count) continue;
        if (seen.progressTexts.empty() || seen.progressTexts.back() != *text) seen.progressTexts.push_back(*text);
        if (!seen.textsBeforeClose) {
            seen.textsBeforeClose = seen.progressTexts.size();
            TryToClose(window);
            seen.shownAfterClose = IsWindowVisible(window) != FALSE;
            // The end of the session, as a logoff asks it.
            seen.endSessionAnswer = Send(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
        }
    }
    if (child.Ended(0)) seen.exitCode = child.ExitCode();
    return seen;
}

// The default digitizer's machine, with a line added to its section.
void MakeMachine(const testing::TempDir& work, const std::string& fault = "") {
    std::filesystem::create_directory(work / "machine");
    testing::WriteFile(work / "machine/devices.conf", emu::DefaultDevicesConf() + fault);
}

TEST(WindowedProgram, AWatchedUpdateMovesItsProgressRefusesToCloseAndEndsWithItsOutcome) {
    testing::TempDir work;
    MakeMachine(work);
    const Watched update = WatchRun(L"update --emulate machine", work.Path());
    EXPECT_TRUE(update.windowShown);
    // The bootloader's blocks, then the firmware's: more than one text.
    EXPECT_GE(update.progressTexts.size(), 2u);
    ASSERT_TRUE(update.textsBeforeClose);
    EXPECT_TRUE(update.shownAfterClose);
    EXPECT_GT(update.progressTexts.size(), *update.textsBeforeClose) << "no progress after the close";
    // A logoff is held off while the update runs.
    EXPECT_EQ(update.endSessionAnswer, FALSE);
    // One bar for the whole command, forward only, full with the outcome.
    EXPECT_GT(update.barsAgreeing, 0);
    EXPECT_TRUE(std::is_sorted(update.percents.begin(), update.percents.end()));
    ASSERT_FALSE(update.percents.empty());
    EXPECT_EQ(update.percents.back(), 100);
    EXPECT_EQ(update.lastWords, "100%");
    ASSERT_EQ(update.boxes.size(), 1u);
    EXPECT_EQ(update.boxes[0].rfind("Update complete: wrote the bootloader and the firmware 0x2309", 0), 0u)
        << update.boxes[0];
    EXPECT_EQ(update.exitCode, 0u);

    // The options in the other order, as korvane.exe takes them.
    const Watched verify = WatchRun(L"--emulate machine verify", work.Path());
    EXPECT_TRUE(verify.windowShown);
    EXPECT_GE(verify.progressTexts.size(), 2u);
    EXPECT_TRUE(verify.shownAfterClose);
    ASSERT_EQ(verify.boxes.size(), 1u);
    EXPECT_EQ(verify.boxes[0].rfind("Verified: the device found all 769 of 769 blocks equal", 0), 0u)
        << verify.boxes[0];
    ASSERT_FALSE(verify.percents.empty());
    EXPECT_EQ(verify.percents.back(), 100);
    EXPECT_EQ(verify.exitCode, 0u);
}

// A watched command whose device another korvane drives says so in a box
// (a shortcut that showed nothing would seem dead), and exits 4.
TEST(WindowedProgram, AWatchedCommandWhoseDeviceIsHeldSaysSo) {
    testing::TempDir work;
    MakeMachine(work);
    std::string error;
    const std::unique_ptr<InstanceLock> lock = InstanceLock::OnFile(work / "machine/" + emu::kMachineLockName, error);
    ASSERT_NE(lock, nullptr) << error;
    const std::pair<const wchar_t*, std::string> runs[] = {
        {L"update --emulate machine", "the update"},
        {L"verify --emulate machine", "a verify"},
    };
    for (const auto& [arguments, again] : runs) {
        SCOPED_TRACE(std::filesystem::path(arguments).string());
        const Seen seen = RunWindowed(arguments, work.Path());
        EXPECT_EQ(seen.box,
                  "Another korvane is driving the digitizer. Wait for it to finish, then run " + again + " again.");
        EXPECT_EQ(seen.exitCode, 4u);
    }
}

TEST(WindowedProgram, AWatchedUpdateThatDidNotCompleteSaysSoInItsLastBoxAndExitsOne) {
    testing::TempDir work;
    // One bootloader block is not taken.
    MakeMachine(work, "fail-send = 12\n");
    const Watched update = WatchRun(L"update --emulate machine", work.Path());
    EXPECT_TRUE(update.windowShown);
    ASSERT_FALSE(update.boxes.empty());
    // The system's own box of the failure, then the outcome.
    EXPECT_EQ(update.boxes.front(), "HidD_SetFeature Error");
    EXPECT_EQ(
        update.boxes.back().rfind("The update did not complete: the device did not take every bootloader block", 0), 0u)
        << update.boxes.back();
    // A windowed user is told to run the update again, not a console command.
    EXPECT_NE(update.boxes.back().find("Run the update again"), std::string::npos) << update.boxes.back();
    EXPECT_EQ(update.boxes.back().find("korvane update"), std::string::npos);
    EXPECT_LT(update.percents.back(), 100);
    EXPECT_EQ(update.exitCode, 1u);
}

}  // namespace
}  // namespace korvane
