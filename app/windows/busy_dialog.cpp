#include "app/windows/busy_dialog.h"

namespace korvane {

namespace {

void EnableClose(HWND dialog, bool enabled) {
    if (const HMENU menu = GetSystemMenu(dialog, FALSE)) {
        EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
    }
}

}  // namespace

BusyDialog::BusyDialog(HWND dialog, const std::wstring& reason) : m_dialog(dialog) {
    EnableClose(m_dialog, false);
    ShutdownBlockReasonCreate(m_dialog, reason.c_str());
}

BusyDialog::~BusyDialog() {
    ShutdownBlockReasonDestroy(m_dialog);
    EnableClose(m_dialog, true);
}

bool BusyDialog::Refuses(UINT message, WPARAM wParam) {
    switch (message) {
        case WM_COMMAND:
        case WM_CLOSE: return true;
        case WM_SYSCOMMAND: {
            // The system's own commands start at 0xF000; a program's entries
            // lie below. The low four bits are the system's.
            const WPARAM command = wParam & 0xFFF0;
            return command == SC_CLOSE || command < 0xF000;
        }
        default: return false;
    }
}

}  // namespace korvane
