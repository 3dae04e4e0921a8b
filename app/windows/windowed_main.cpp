// korvanew.exe, the windowed program: what an installer runs silently. It
// takes no command line and opens no console. The main dialog is created
// from its template, hides itself, runs discovery once, closes the device
// and ends before it takes any input; failures are modal message boxes.
// Exit status: 0 when no failure was shown, 1 when one was.
#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <optional>
#include <string>

#include "app/korvane_dlg.h"
#include "app/windows/window_dialog_host.h"
#include "hid/fw_version_file.h"
#include "hid/system_hid_bus.h"

namespace korvane {

namespace {

// Resource ids of app/windows/korvane.rc.
constexpr int IDD_ABOUTBOX = 100;
constexpr int IDS_ABOUTBOX = 101;
constexpr int IDD_KORVANE_DIALOG = 102;
constexpr int IDR_MAINFRAME = 128;
// The system menu's About entry.
constexpr UINT IDM_ABOUTBOX = 0x0010;

// What outlives the dialog; the dialog's host and handlers are made once
// its window exists.
struct WindowedRun {
    HidBus& bus;
    Clock& clock;
    CDigitizer& digitizer;
    CFirmwareImages& images;
    std::optional<WindowDialogHost> host;
    std::optional<CKorvaneDlg> dlg;
};

INT_PTR CALLBACK AboutProc(HWND about, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) return TRUE;
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(about, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

void AddAboutEntry(HWND dialog) {
    const HMENU menu = GetSystemMenu(dialog, FALSE);
    char text[64] = {};
    if (menu != nullptr && LoadStringA(GetModuleHandleA(nullptr), IDS_ABOUTBOX, text, sizeof text) > 0) {
        AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuA(menu, MF_STRING, IDM_ABOUTBOX, text);
    }
}

void SetIcons(HWND dialog) {
    const HICON icon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_MAINFRAME));
    SendMessageA(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SendMessageA(dialog, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
}

void Click(CKorvaneDlg& dlg, int id) {
    for (const CKorvaneDlg::Command& command : CKorvaneDlg::CommandTable()) {
        if (command.id == id) {
            dlg.Click(command);
            return;
        }
    }
}

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* run = reinterpret_cast<WindowedRun*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG: {
            run = reinterpret_cast<WindowedRun*>(lParam);
            SetWindowLongPtrA(dialog, DWLP_USER, lParam);
            AddAboutEntry(dialog);
            SetIcons(dialog);
            ShowWindow(dialog, SW_HIDE);
            run->host.emplace(dialog, ProgramTitle());
            run->dlg.emplace(KorvaneServices{run->bus, run->clock, *run->host, run->digitizer, run->images,
                                             kFwVersionFileName});
            // Ends the dialog before its modal loop starts.
            run->dlg->OnInitDialog();
            return TRUE;
        }
        case WM_SYSCOMMAND:
            if ((wParam & 0xFFF0) != IDM_ABOUTBOX) return FALSE;
            DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_ABOUTBOX), dialog, AboutProc, 0);
            return TRUE;
        case WM_COMMAND:
            if (run == nullptr || !run->dlg || HIWORD(wParam) != BN_CLICKED) return FALSE;
            Click(*run->dlg, LOWORD(wParam));
            return TRUE;
        default:
            return FALSE;
    }
}

int RunWindowed(HINSTANCE instance) {
    const std::unique_ptr<HidBus> bus = OpenSystemHidBus();
    // One korvane at a time drives the digitizer.
    std::string error;
    if (!bus->ClaimDevices(error)) {
        MessageBoxA(nullptr, error.c_str(), ProgramTitle().c_str(), MB_OK | MB_ICONEXCLAMATION);
        return 1;
    }
    SystemClock clock;
    CDigitizer digitizer;
    const auto images = std::make_unique<CFirmwareImages>();
    WindowedRun run{*bus, clock, digitizer, *images, std::nullopt, std::nullopt};
    DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_KORVANE_DIALOG), nullptr, DialogProc,
                    reinterpret_cast<LPARAM>(&run));
    if (!run.host) {
        // The template could not be made into a dialog.
        MessageBoxA(nullptr, "cannot create the main dialog", ProgramTitle().c_str(), MB_OK | MB_ICONEXCLAMATION);
        return 1;
    }
    return run.host->FailureShown() ? 1 : 0;
}

}  // namespace

}  // namespace korvane

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), 0xFF};
    InitCommonControlsEx(&controls);
    return korvane::RunWindowed(instance);
}
