#include "app/windows/message_dispatching_clock.h"

#include <windows.h>

#include <chrono>
#include <optional>

namespace korvane {

void MessageDispatchingClock::Sleep(uint32_t milliseconds) {
    // The steady clock, not the tick count: a tick is 10 to 16 ms on
    // Windows, and a deadline kept on it could end a short wait at once.
    using std::chrono::steady_clock;
    const steady_clock::time_point deadline = steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // A request to quit is not this wait's to act on: it is posted again
    // for the loop that owns it once the wait is over.
    std::optional<WPARAM> quit;
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                quit = message.wParam;
                continue;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        const steady_clock::time_point now = steady_clock::now();
        if (now >= deadline) break;
        // Rounded up; a wait the system ends early is waited again.
        const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(remaining), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
    if (quit) PostQuitMessage(static_cast<int>(*quit));
}

}  // namespace korvane
