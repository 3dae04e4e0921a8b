// korvanew.exe, the windowed program: what an installer runs silently. It
// opens no console. The main dialog is created from its template, hides
// itself, runs discovery once, closes the device and ends before it takes
// any input. It shows the system's own message boxes and nothing else:
// whatever else goes wrong is told by its exit status alone (the README
// lists them; korvane.exe prints the reasons). Its one option,
// `--emulate DIR`, runs it on the emulated digitizer.
#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/command_runner.h"
#include "app/korvane_dlg.h"
#include "app/windows/window_dialog_host.h"
#include "emu/emulated_machine.h"
#include "hid/fw_version_file.h"
#include "hid/system_hid_bus.h"
#include "platform/instance_lock.h"
#include "platform/program_arguments.h"

namespace korvane {

namespace {

// The exit statuses: 0 when the digitizer was found and FW_Version.ini
// written with no box shown; 1 when one of the system's boxes said what
// failed. The others are Korvane's own failures, which show nothing.
enum WindowedExit : int {
    kExitDone = 0,
    kExitMessageShown = 1,
    kExitUsage = 2,             // a command line other than none or --emulate DIR
    kExitFileNotWritten = 3,    // the digitizer was found, FW_Version.ini not written
    kExitDeviceBusy = 4,        // another korvane is driving the device: nothing was done
    kExitOpenRefused = 5,       // no digitizer found ("Device Not Found ." shown) and one refused to open
    kExitMachineUnusable = 6,   // the emulated machine's folder could not be used
    kExitNoDialog = 7,          // the main dialog could not be made from its template
};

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
    RunOutcome outcome;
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
    wchar_t text[64] = {};
    if (menu != nullptr && LoadStringW(GetModuleHandleW(nullptr), IDS_ABOUTBOX, text, 64) > 0) {
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING, IDM_ABOUTBOX, text);
    }
}

void SetIcons(HWND dialog) {
    const HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAINFRAME));
    SendMessageW(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SendMessageW(dialog, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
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
    auto* run = reinterpret_cast<WindowedRun*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG: {
            run = reinterpret_cast<WindowedRun*>(lParam);
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            AddAboutEntry(dialog);
            SetIcons(dialog);
            ShowWindow(dialog, SW_HIDE);
            run->host.emplace(dialog, ProgramTitle());
            run->dlg.emplace(KorvaneServices{run->bus, run->clock, *run->host, run->digitizer, run->images,
                                             kFwVersionFileName});
            // The start-up, which ends the dialog before its modal loop starts.
            run->outcome = RunSteps(*run->dlg, StartUpSteps());
            return TRUE;
        }
        case WM_WINDOWPOSCHANGING:
            // The template makes the dialog visible, and the system shows it
            // once its initialisation has returned, even when that ended it:
            // the start-up hides it, and it is never shown.
            reinterpret_cast<WINDOWPOS*>(lParam)->flags &= ~static_cast<UINT>(SWP_SHOWWINDOW);
            return FALSE;
        case WM_SYSCOMMAND:
            if ((wParam & 0xFFF0) != IDM_ABOUTBOX) return FALSE;
            DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_ABOUTBOX), dialog, AboutProc, 0);
            return TRUE;
        case WM_COMMAND:
            if (run == nullptr || !run->dlg || HIWORD(wParam) != BN_CLICKED) return FALSE;
            Click(*run->dlg, LOWORD(wParam));
            return TRUE;
        default:
            return FALSE;
    }
}

// The bus a run drives and claims, or the exit status that ends it at once.
struct OpenedBus {
    std::unique_ptr<HidBus> bus;
    emu::EmulatedHidBus* machine = nullptr;
    int failure = kExitDone;
};

OpenedBus OpenBus(const std::vector<std::string>& args) {
    OpenedBus opened;
    std::string error;
    if (args.empty()) {
        opened.bus = OpenSystemHidBus();
    } else if (args.size() == 2 && args[0] == "--emulate" && !args[1].empty()) {
        auto machine = emu::OpenEmulatedMachine(args[1], emu::MachineUse::Drive, error);
        if (!machine) {
            const std::string lock = args[1] + "/" + emu::kMachineLockName;
            opened.failure = error == LockHeldText(lock) ? kExitDeviceBusy : kExitMachineUnusable;
            return opened;
        }
        opened.machine = machine.get();
        opened.bus = std::move(machine);
    } else {
        opened.failure = kExitUsage;
        return opened;
    }
    // One korvane at a time drives the digitizer.
    if (!opened.bus->ClaimDevices(error)) opened.failure = kExitDeviceBusy;
    return opened;
}

int RunWindowed(HINSTANCE instance) {
    const OpenedBus opened = OpenBus(ProgramArguments(0, nullptr));
    if (opened.failure != kExitDone) return opened.failure;
    SystemClock clock;
    CDigitizer digitizer;
    const auto images = std::make_unique<CFirmwareImages>();
    WindowedRun run{*opened.bus, clock, digitizer, *images, std::nullopt, std::nullopt, RunOutcome{}};
    DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_KORVANE_DIALOG), nullptr, DialogProc,
                    reinterpret_cast<LPARAM>(&run));
    if (!run.host) return kExitNoDialog;
    if (opened.machine && !opened.machine->StorageProblem().empty()) return kExitMachineUnusable;
    if (run.host->OwnFailureWithheld()) return kExitFileNotWritten;
    if (run.host->HintWithheld()) return kExitOpenRefused;
    return run.outcome.failureShown ? kExitMessageShown : kExitDone;
}

}  // namespace

}  // namespace korvane

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), 0xFF};
    InitCommonControlsEx(&controls);
    return korvane::RunWindowed(instance);
}
