// On a console korvane writes UTF-8 for the run and gives the console its
// own code page back; output that goes elsewhere leaves the console alone.
#include "platform/console_encoding.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace korvane {
namespace {

// A console of the test's own, its output as standard output and error
// while the test runs; the test's own standard handles come back after.
class OwnConsole : public ::testing::Test {
protected:
    void SetUp() override {
        m_out = GetStdHandle(STD_OUTPUT_HANDLE);
        m_err = GetStdHandle(STD_ERROR_HANDLE);
        FreeConsole();
        ASSERT_TRUE(AllocConsole()) << GetLastError();
        m_console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(m_console, INVALID_HANDLE_VALUE);
        ASSERT_TRUE(SetConsoleOutputCP(437));
    }
    void TearDown() override {
        SetStdHandle(STD_OUTPUT_HANDLE, m_out);
        SetStdHandle(STD_ERROR_HANDLE, m_err);
        if (m_console != INVALID_HANDLE_VALUE) CloseHandle(m_console);
        FreeConsole();
    }
    void Output(HANDLE out, HANDLE err) {
        SetStdHandle(STD_OUTPUT_HANDLE, out);
        SetStdHandle(STD_ERROR_HANDLE, err);
    }

    HANDLE m_out = nullptr;
    HANDLE m_err = nullptr;
    HANDLE m_console = INVALID_HANDLE_VALUE;
};

TEST_F(OwnConsole, UsesUtf8ForTheRunAndGivesTheConsoleItsOwnCodePageBack) {
    Output(m_console, m_console);
    {
        const Utf8Console utf8;
        EXPECT_EQ(GetConsoleOutputCP(), UINT{CP_UTF8});
        // As a run ended at once by a console event does.
        RestoreConsoleEncoding();
        EXPECT_EQ(GetConsoleOutputCP(), 437u);
        ASSERT_TRUE(SetConsoleOutputCP(850));
    }
    // Given back once only: the console's later choice stays.
    EXPECT_EQ(GetConsoleOutputCP(), 850u);
}

// Ctrl-C outside an update ends the process in the system's handler; the
// console has its own code page back before that. The test's own handler,
// called after korvane's, keeps the test alive.
HANDLE g_ctrlSeen = nullptr;
BOOL WINAPI NoteCtrlC(DWORD event) {
    if (event != CTRL_C_EVENT) return FALSE;
    SetEvent(g_ctrlSeen);
    return TRUE;
}

TEST_F(OwnConsole, CtrlCOutsideAnUpdateGivesTheConsoleItsCodePageBack) {
    Output(m_console, m_console);
    g_ctrlSeen = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(g_ctrlSeen, nullptr);
    ASSERT_TRUE(SetConsoleCtrlHandler(NoteCtrlC, TRUE));
    {
        const Utf8Console utf8;
        ASSERT_EQ(GetConsoleOutputCP(), UINT{CP_UTF8});
        ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << GetLastError();
        // The handlers run on a thread of the system's; a generous bound.
        ASSERT_EQ(WaitForSingleObject(g_ctrlSeen, 60000), WAIT_OBJECT_0);
        EXPECT_EQ(GetConsoleOutputCP(), 437u);
    }
    SetConsoleCtrlHandler(NoteCtrlC, FALSE);
    CloseHandle(g_ctrlSeen);
}

TEST_F(OwnConsole, OutputIntoAFileOrPipeLeavesTheConsoleAlone) {
    HANDLE read = nullptr, write = nullptr;
    ASSERT_TRUE(CreatePipe(&read, &write, nullptr, 0));
    Output(write, write);
    {
        const Utf8Console utf8;
        EXPECT_EQ(GetConsoleOutputCP(), 437u);
    }
    // Errors on the console are enough: they are printed there.
    Output(write, m_console);
    {
        const Utf8Console utf8;
        EXPECT_EQ(GetConsoleOutputCP(), UINT{CP_UTF8});
    }
    EXPECT_EQ(GetConsoleOutputCP(), 437u);
    CloseHandle(read);
    CloseHandle(write);
}

}  // namespace
}  // namespace korvane
