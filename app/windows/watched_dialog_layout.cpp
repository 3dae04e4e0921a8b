#include "app/windows/watched_dialog_layout.h"

#include <commctrl.h>

#include "core/control_ids.h"
#include "platform/windows/wide_text.h"

namespace korvane {

namespace {

// Places in dialog units, within the template's client area (187 by 73):
// the button, then the status text (two lines: a refused answer's
// diagnostic is long), then the bar.
struct Place {
    int x, y, cx, cy;
};
constexpr Place kButton = {7, 7, 173, 24};
constexpr Place kStatus = {7, 35, 173, 18};
constexpr Place kBar = {7, 57, 173, 10};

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

HWND LayOutForWatching(HWND dialog, const std::string& title) {
    // The template's client area, kept whole under the title bar it gets.
    RECT frame;
    GetClientRect(dialog, &frame);
    // A fixed frame: the controls keep their places.
    const auto style = static_cast<DWORD>((GetWindowLongPtrW(dialog, GWL_STYLE) & ~WS_THICKFRAME) | WS_CAPTION |
                                          WS_MINIMIZEBOX);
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
    ShowAt(GetDlgItem(dialog, IDC_FW_UPDATE), InPixels(dialog, kButton));
    ShowAt(GetDlgItem(dialog, IDC_STATUS_TEXT), InPixels(dialog, kStatus));
    // Not in the template, which is the system's: made here.
    const RECT bar = InPixels(dialog, kBar);
    return CreateWindowExW(0, PROGRESS_CLASSW, nullptr, WS_CHILD | WS_VISIBLE, bar.left, bar.top,
                           bar.right - bar.left, bar.bottom - bar.top, dialog, nullptr, GetModuleHandleW(nullptr),
                           nullptr);
}

}  // namespace korvane
