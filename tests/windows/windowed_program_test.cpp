// korvanew.exe, the windowed program, run as an installer runs it: with no
// device, it shows one real message box and writes nothing. The test finds
// the box as a user sees it, reads it and presses its OK button.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"
#include "windows/windowed_program.h"

namespace korvane {
namespace {

struct Window {
    HWND handle;
    std::string className;
    std::string caption;
};

// A program under test that is ended, whatever the test found, so that no
// message box is left waiting for a user.
class ChildProcess {
public:
    ~ChildProcess() {
        if (info.hProcess == nullptr) return;
        if (WaitForSingleObject(info.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(info.hProcess, 99);
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
    }
    PROCESS_INFORMATION info{};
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

TEST(WindowedProgram, WithNoDeviceShowsOneMessageBoxAndWritesNothing) {
    testing::TempDir work;
    const std::wstring program = testing::WindowedProgram();
    ASSERT_TRUE(std::filesystem::exists(program));

    std::wstring commandLine = L"\"" + program + L"\"";
    // Its standard handles lead nowhere: it must hold none of the test's.
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    const HANDLE nowhere = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       &inheritable, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(nowhere, INVALID_HANDLE_VALUE);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = startup.hStdOutput = startup.hStdError = nowhere;
    ChildProcess child;
    const std::wstring folder = std::filesystem::path(work.Path()).wstring();
    const BOOL started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        folder.c_str(), &startup, &child.info);
    CloseHandle(nowhere);
    ASSERT_TRUE(started) << GetLastError();

    // The box shows once discovery has looked at every interface; the
    // program waits for OK then. Bounded: a program that never shows one
    // fails the test within a minute.
    std::vector<Window> windows;
    for (int tries = 0; tries < 600 && windows.empty(); ++tries) {
        if (WaitForSingleObject(child.info.hProcess, 100) == WAIT_OBJECT_0) break;
        windows = VisibleWindowsOf(child.info.dwThreadId);
    }
    ASSERT_EQ(windows.size(), 1u);  // the box only: the main dialog stays hidden
    const Window& box = windows[0];
    EXPECT_EQ(box.className, "#32770");
    EXPECT_EQ(box.caption, "korvanew");
    char text[256] = {};
    GetDlgItemTextA(box.handle, 0xFFFF, text, sizeof text);  // a message box's text
    EXPECT_STREQ(text, "Device Not Found .");
    EXPECT_NE(GetDlgItem(box.handle, IDOK), nullptr);

    PostMessageA(box.handle, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    ASSERT_EQ(WaitForSingleObject(child.info.hProcess, 60000), WAIT_OBJECT_0);
    DWORD exitCode = 0;
    GetExitCodeProcess(child.info.hProcess, &exitCode);
    EXPECT_EQ(exitCode, 1u);

    EXPECT_FALSE(std::filesystem::exists(work / "FW_Version.ini"));
}

}  // namespace
}  // namespace korvane
