#include "app/windows/message_dispatching_clock.h"

#include <windows.h>

#include <optional>

namespace korvane {

void MessageDispatchingClock::Sleep(uint32_t milliseconds) {
    const ULONGLONG deadline = GetTickCount64() + milliseconds;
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
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) break;
        MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(deadline - now), QS_ALLINPUT,
                                    MWMO_INPUTAVAILABLE);
    }
    if (quit) PostQuitMessage(static_cast<int>(*quit));
}

}  // namespace korvane
