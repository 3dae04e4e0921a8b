// The main dialog while a command runs on its thread. The clock dispatches
// the thread's messages during the protocol's waits, so the window keeps
// painting and answering; but nothing may start another handler under the
// command (a click, the About box's modal loop inside a wait) or close the
// window before the command has finished.
#pragma once

#include <windows.h>

#include <string>

namespace korvane {

class BusyDialog {
public:
    // Greys the system menu's Close, and with it the title bar's button,
    // and holds off a logoff or shutdown, with `reason` for the system to
    // show.
    BusyDialog(HWND dialog, const std::wstring& reason);
    // Gives Close back, and lets the session end.
    ~BusyDialog();
    BusyDialog(const BusyDialog&) = delete;
    BusyDialog& operator=(const BusyDialog&) = delete;

    // Whether the dialog procedure refuses the message while the command
    // runs: every command (a button, IDCANCEL), WM_CLOSE, and of the
    // system menu Close and the entries of the program's own.
    static bool Refuses(UINT message, WPARAM wParam);
    // Whether the message asks whether the session may end, which the
    // dialog answers FALSE to while the command runs: a device whose
    // flash is half-written must not lose its power to a logoff.
    static bool AsksToEndSession(UINT message) { return message == WM_QUERYENDSESSION; }

private:
    HWND m_dialog;
};

}  // namespace korvane
