// The watched program's clock: it dispatches the thread's messages while it
// waits, waits the whole time whatever arrives, and leaves a request to quit
// to the loop that owns it.
#include "app/windows/message_dispatching_clock.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace korvane {
namespace {

std::vector<UINT> g_dispatched;

LRESULT CALLBACK RecordMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message >= WM_APP) g_dispatched.push_back(message);
    return DefWindowProcW(window, message, wParam, lParam);
}

// A window of this thread that notes the messages it is given.
class RecordingWindow {
public:
    RecordingWindow() {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = RecordMessage;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"KorvaneClockTest";
        RegisterClassW(&windowClass);
        m_handle = CreateWindowExW(0, L"KorvaneClockTest", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                   GetModuleHandleW(nullptr), nullptr);
        g_dispatched.clear();
    }
    ~RecordingWindow() { DestroyWindow(m_handle); }
    RecordingWindow(const RecordingWindow&) = delete;
    RecordingWindow& operator=(const RecordingWindow&) = delete;
    HWND Handle() const { return m_handle; }

private:
    HWND m_handle = nullptr;
};

TEST(MessageDispatchingClock, DispatchesTheMessagesThatArriveWhileItWaitsInTheirOrder) {
    const RecordingWindow window;
    ASSERT_NE(window.Handle(), nullptr);
    for (UINT message = WM_APP; message < WM_APP + 3; ++message) PostMessageW(window.Handle(), message, 0, 0);
    MessageDispatchingClock clock;
    clock.Sleep(0);
    EXPECT_EQ(g_dispatched, (std::vector<UINT>{WM_APP, WM_APP + 1, WM_APP + 2}));
}

// A message wakes the wait; it must not end it. The lower bound is the
// clock's promise (the protocol's waits are minimums), measured on the
// steady clock; how much longer it took is no concern here.
TEST(MessageDispatchingClock, WaitsTheWholeTimeWhateverArrives) {
    const RecordingWindow window;
    ASSERT_NE(window.Handle(), nullptr);
    MessageDispatchingClock clock;
    for (const uint32_t milliseconds : {1u, 10u, 40u}) {
        SCOPED_TRACE(milliseconds);
        g_dispatched.clear();
        PostMessageW(window.Handle(), WM_APP, 0, 0);
        const auto start = std::chrono::steady_clock::now();
        clock.Sleep(milliseconds);
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(milliseconds));
        EXPECT_EQ(g_dispatched, std::vector<UINT>{WM_APP});
    }
}

TEST(MessageDispatchingClock, LeavesARequestToQuitForTheLoopThatOwnsIt) {
    const RecordingWindow window;
    PostQuitMessage(7);
    MessageDispatchingClock clock;
    clock.Sleep(1);
    MSG message = {};
    ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(message.wParam, 7u);
}

}  // namespace
}  // namespace korvane
