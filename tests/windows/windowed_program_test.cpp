// korvanew.exe, the windowed program, run as an installer runs it: with no
// device, it shows one real message box and writes nothing. The test finds
// the box as a user sees it, reads it and presses its OK button.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace korvane {
namespace {

// The build puts korvanew.exe one folder above the tests.
std::wstring WindowedProgram() {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    return (std::filesystem::path(self).parent_path().parent_path() / L"korvanew.exe").wstring();
}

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

TEST(WindowedProgram, WithNoDeviceShowsOneMessageBoxAndWritesNothing) {
    testing::TempDir work;
    const std::wstring program = WindowedProgram();
    ASSERT_TRUE(std::filesystem::exists(program));

    std::wstring commandLine = L"\"" + program + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const std::wstring folder = std::filesystem::path(work.Path()).wstring();
    ASSERT_TRUE(CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               folder.c_str(), &startup, &process))
        << GetLastError();

    // Idle for input: the modal message box waits for the user.
    ASSERT_EQ(WaitForInputIdle(process.hProcess, 60000), 0u);
    const std::vector<Window> windows = VisibleWindowsOf(process.dwThreadId);
    ASSERT_EQ(windows.size(), 1u);  // the box only: the main dialog stays hidden
    const Window& box = windows[0];
    EXPECT_EQ(box.className, "#32770");
    EXPECT_EQ(box.caption, "korvanew");
    char text[256] = {};
    GetDlgItemTextA(box.handle, 0xFFFF, text, sizeof text);  // a message box's text
    EXPECT_STREQ(text, "Device Not Found .");
    EXPECT_NE(GetDlgItem(box.handle, IDOK), nullptr);

    PostMessageA(box.handle, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    ASSERT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    EXPECT_EQ(exitCode, 1u);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);

    EXPECT_FALSE(std::filesystem::exists(work / "FW_Version.ini"));
}

}  // namespace
}  // namespace korvane
