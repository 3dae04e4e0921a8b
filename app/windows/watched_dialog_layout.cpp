#include "app/windows/watched_dialog_layout.h"

#include <commctrl.h>

#include "core/control_ids.h"
#include "platform/windows/wide_text.h"

namespace korvane {

namespace {

// Places in dialog units, within the template's client area (187 by 73):
// the button, then the status text (two lines: a refused answer's
// diagnostic is long), the stage and percentage, then the bar.
struct Place {
    int x, y, cx, cy;
};
constexpr Place kButton = {7, 4, 173, 20};
constexpr Place kStatus = {7, 27, 173, 18};
constexpr Place kStage = {7, 47, 173, 9};
constexpr Place kBar = {7, 58, 173, 10};

RECT InPixels(HWND dialog, const Place& place) {
    RECT rect = {place.x, place.y, place.x + place.cx, place.y + place.cy};
    MapDialogRect(dialog, &rect);
    return rect;
}

void ShowAt(HWND control, const RECT& rect) {
    SetWindowPos(control, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

}  // namespace

WatchedControls LayOutForWatching(HWND dialog, const std::string& title, const std::string* headline) {
    // The template's client area, kept whole under the title bar it gets.
    RECT frame;
    GetClientRect(dialog, &frame);
    // A fixed frame: the controls keep their places.
    const auto style =
        static_cast<DWORD>((GetWindowLongPtrW(dialog, GWL_STYLE) & ~WS_THICKFRAME) | WS_CAPTION | WS_MINIMIZEBOX);
    SetWindowLongPtrW(dialog, GWL_STYLE, style);
    SetWindowTextW(dialog, windows::Wide(title).c_str());
    AdjustWindowRectEx(&frame, style, FALSE, static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_EXSTYLE)));
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(dialog, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& area = monitor.rcWork;
    SetWindowPos(dialog, nullptr, area.left + (area.right - area.left - width) / 2,
                 area.top + (area.bottom - area.top - height) / 2, width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);

    SetDlgItemTextW(dialog, IDC_STATUS_TEXT, L"");
    if (headline) SetDlgItemTextW(dialog, IDC_FW_UPDATE, windows::Wide(*headline).c_str());
    ShowAt(GetDlgItem(dialog, IDC_FW_UPDATE), InPixels(dialog, kButton));
    ShowAt(GetDlgItem(dialog, IDC_STATUS_TEXT), InPixels(dialog, kStatus));
    // Not in the template, which is the system's: made here, in the
    // dialog's font.
    const auto make = [&](const wchar_t* className, const Place& place) {
        const RECT rect = InPixels(dialog, place);
        const HWND control =
            CreateWindowExW(0, className, nullptr, WS_CHILD | WS_VISIBLE, rect.left, rect.top, rect.right - rect.left,
                            rect.bottom - rect.top, dialog, nullptr, GetModuleHandleW(nullptr), nullptr);
        if (control != nullptr) SendMessageW(control, WM_SETFONT, SendMessageW(dialog, WM_GETFONT, 0, 0), FALSE);
        return control;
    };
    WatchedControls controls;
    controls.stage = make(L"Static", kStage);
    controls.bar = make(PROGRESS_CLASSW, kBar);
    return controls;
}

}  // namespace korvane
