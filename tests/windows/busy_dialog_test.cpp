// The main dialog while a command runs: what it refuses, and its system
// menu's Close greyed for as long as it is busy.
#include "app/windows/busy_dialog.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Covers BusyDialog in two ways. Refuses is static, so the first test asks it about bare message
// values from a table, with no window involved. The second test needs a real window with a system
// menu: it reads the state of Close through CloseState before, during and after the life of a
// BusyDialog object.
TEST(BusyDialog, RefusesEveryCommandAndEveryWayToCloseButLetsTheWindowBeMovedAndPainted) {
    struct Case {
        const char* name;
        UINT message;
        WPARAM wParam;
        bool refused;
    };
    // Windows uses the low four bits of a WM_SYSCOMMAND wParam itself: SC_CLOSE | 0x000F is
    // 0xF06F, equal to SC_CLOSE (0xF060) only after masking with 0xFFF0.
    const Case cases[] = {
        {"a click of the update button", WM_COMMAND, MAKEWPARAM(1012, BN_CLICKED), true},
        {"IDCANCEL (Escape, or WM_CLOSE's own)", WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), true},
        {"WM_CLOSE", WM_CLOSE, 0, true},
        {"the system menu's Close", WM_SYSCOMMAND, SC_CLOSE, true},
        {"Alt+F4, the system's bits set", WM_SYSCOMMAND, SC_CLOSE | 0x000F, true},
        {"the system menu's About entry", WM_SYSCOMMAND, 0x0010, true},
        {"a move", WM_SYSCOMMAND, SC_MOVE, false},
        {"a minimise", WM_SYSCOMMAND, SC_MINIMIZE, false},
        {"the system menu opened with the keyboard", WM_SYSCOMMAND, SC_KEYMENU, false},
        {"a paint", WM_PAINT, 0, false},
        {"a timer", WM_TIMER, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BusyDialog::Refuses(c.message, c.wParam), c.refused);
    }
}

UINT CloseState(HWND window) {
    // For a missing item GetMenuState returns all bits set, so a menu without Close cannot read as
    // 0, the enabled state.
    return GetMenuState(GetSystemMenu(window, FALSE), SC_CLOSE, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED);
}

TEST(BusyDialog, GreysTheSystemMenusCloseWhileBusyAndGivesItBackAfter) {
    const HWND window = CreateWindowExW(0, L"Static", L"korvanew", WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 200, 100,
                                        nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(CloseState(window), 0u);
    {
        const BusyDialog busy(window, L"The digitizer's firmware is being written.");
        EXPECT_NE(CloseState(window) & MF_GRAYED, 0u);
    }
    EXPECT_EQ(CloseState(window), 0u);
    DestroyWindow(window);
}

}  // namespace
}  // namespace korvane
