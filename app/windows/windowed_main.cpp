// korvanew.exe, the windowed program. It opens no console. A plain start is
// what an installer runs silently: the main dialog is created from its
// template, hides itself, runs discovery once, closes the device and ends
// before it takes any input. `update` and `verify` are for a user to
// watch: the dialog is shown with the command's progress, and a box states
// its outcome. It shows the system's own message boxes and that box, and
// nothing else: whatever else goes wrong is told by its exit status alone
// (the README lists them; korvane.exe prints the reasons). `--emulate DIR`
// runs it on the emulated digitizer.
#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/cli/command_line.h"
#include "app/run/command_runner.h"
#include "app/run/command_plan.h"
#include "app/run/command_steps.h"
#include "app/dialog/korvane_dlg.h"
#include "app/windows/busy_dialog.h"
#include "app/windows/message_dispatching_clock.h"
#include "app/windows/watched_dialog_layout.h"
#include "app/windows/window_dialog_host.h"
#include "core/control_ids.h"
#include "emu/emulated_machine.h"
#include "hid/bus/system_hid_bus.h"
#include "hid/discovery/fw_version_file.h"
#include "platform/instance_lock.h"
#include "platform/program_arguments.h"
#include "platform/windows/wide_text.h"

namespace korvane {

namespace {

// The exit statuses. A plain start: 0 when the digitizer was found and
// FW_Version.ini written with no box shown; 1 when one of the system's
// boxes said what failed. update and verify, as korvane.exe's: 0 when the
// command achieved its outcome, 1 otherwise (its box said which). The
// others are Korvane's own failures, which show nothing (but a watched
// command's busy device, which a box tells the user who started it); once
// the dialog of update or verify exists, its outcome alone decides.
enum WindowedExit : int {
    kExitDone = 0,
    kExitMessageShown = 1,
    kExitNotAchieved = 1,
    kExitUsage = 2,            // a command line other than these: nothing was done
    kExitFileNotWritten = 3,   // the digitizer was found, FW_Version.ini not written
    kExitDeviceBusy = 4,       // another korvane is driving the device: nothing was done (watched: a box says so)
    kExitOpenRefused = 5,      // no digitizer found ("Device Not Found ." shown) and one refused to open
    kExitMachineUnusable = 6,  // the emulated machine's folder could not be used
    kExitNoDialog = 7,         // the main dialog could not be made from its template
};

// Resource ids of app/windows/korvane.rc.
constexpr int IDD_ABOUTBOX = 100;
constexpr int IDS_ABOUTBOX = 101;
constexpr int IDD_KORVANE_DIALOG = 102;
constexpr int IDR_MAINFRAME = 128;
// The system menu's About entry.
constexpr UINT IDM_ABOUTBOX = 0x0010;

// Posted by the watched dialog to itself: its command runs from the modal
// loop, once the dialog is on the screen.
constexpr UINT kRunCommand = WM_APP;

// What outlives the dialog; the dialog's host and handlers are made once
// its window exists.
struct WindowedRun {
    HidBus& bus;
    Clock& clock;
    CDigitizer& digitizer;
    CFirmwareImages& images;
    std::vector<RunStep> steps;
    bool watched;  // update or verify: shown, where a plain start hides
    CliCommand command;
    std::vector<std::vector<PhaseWork>> plan;  // the command's, for its progress
    std::optional<WindowDialogHost> host = std::nullopt;
    std::optional<CKorvaneDlg> dlg = std::nullopt;
    std::optional<BusyDialog> busy = std::nullopt;  // while the command runs
    RunOutcome outcome = {};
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
    if (run != nullptr && run->busy && BusyDialog::Refuses(message, wParam)) return TRUE;
    if (run != nullptr && run->busy && BusyDialog::AsksToEndSession(message)) {
        SetWindowLongPtrW(dialog, DWLP_MSGRESULT, FALSE);
        return TRUE;
    }
    switch (message) {
        case WM_INITDIALOG: {
            run = reinterpret_cast<WindowedRun*>(lParam);
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            AddAboutEntry(dialog);
            SetIcons(dialog);
            if (!run->watched) ShowWindow(dialog, SW_HIDE);
            run->host.emplace(dialog, ProgramTitle());
            KorvaneServices services{run->bus, run->clock, *run->host, run->digitizer, run->images, kFwVersionFileName};
            services.next = NextCommands::Windowed();
            run->dlg.emplace(services);
            if (!run->watched) {
                // The start-up, which ends the dialog before its modal loop starts.
                run->outcome = RunSteps(*run->dlg, run->steps);
                return TRUE;
            }
            const bool verify = run->command == CliCommand::Verify;
            const std::string verifying = "Verifying the firmware now.  Please don't close it";
            const WatchedControls controls = LayOutForWatching(dialog, ProgramTitle(), verify ? &verifying : nullptr);
            run->host->ShowRunWith({controls.bar, controls.stage}, run->plan);
            // Closing is refused for the whole run, not only while the flash
            // is written (the update's writesFlash): a command cannot be
            // stopped midway, and verify, which writes nothing, holds the
            // device in its bootloader until its end restarts it. A close
            // honoured only at the end would read as a hang. A logoff or a
            // shutdown waits likewise, with the system showing why.
            run->busy.emplace(dialog, verify ? L"The digitizer is being verified; it restarts when that is done."
                                             : L"The digitizer's firmware is being written; ending now could leave "
                                               L"it unusable.");
            PostMessageW(dialog, kRunCommand, 0, 0);
            return TRUE;
        }
        case kRunCommand:
            run->outcome = RunSteps(*run->dlg, run->steps);
            run->busy.reset();
            // verify leaves the dialog open; the update has ended it.
            if (!run->host->HasEnded()) run->host->EndDialog(IDC_CANCEL);
            return TRUE;
        case WM_WINDOWPOSCHANGING:
            // The template makes the dialog visible, and the system shows it
            // once its initialisation has returned, even when that ended it:
            // a plain start hides it, and it is never shown.
            if (run == nullptr || !run->watched) {
                reinterpret_cast<WINDOWPOS*>(lParam)->flags &= ~static_cast<UINT>(SWP_SHOWWINDOW);
            }
            return FALSE;
        case WM_SYSCOMMAND:
            if ((wParam & 0xFFF0) != IDM_ABOUTBOX) return FALSE;
            DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_ABOUTBOX), dialog, AboutProc, 0);
            return TRUE;
        case WM_COMMAND:
            if (run == nullptr || !run->dlg || HIWORD(wParam) != BN_CLICKED) return FALSE;
            Click(*run->dlg, LOWORD(wParam));
            return TRUE;
        default: return FALSE;
    }
}

// The command lines it takes: none, update or verify, each with or without
// --emulate DIR, spelt as korvane.exe takes them. Nothing on any other.
std::optional<CommandLine> WindowedCommandLine(const std::vector<std::string>& args) {
    std::string error;
    std::optional<CommandLine> line = ParseCommandLine(args, error);
    if (!line) return std::nullopt;
    if (line->command != CliCommand::PlainStart && line->command != CliCommand::Update &&
        line->command != CliCommand::Verify) {
        return std::nullopt;
    }
    CommandLine allowed;
    allowed.command = line->command;
    allowed.emulateDirectory = line->emulateDirectory;
    if (!(*line == allowed)) return std::nullopt;
    return line;
}

// The bus a run drives and claims, or the exit status that ends it at once.
struct OpenedBus {
    std::unique_ptr<HidBus> bus;
    emu::EmulatedHidBus* machine = nullptr;
    int failure = kExitDone;
};

OpenedBus OpenBus(const std::optional<std::string>& emulateDirectory) {
    OpenedBus opened;
    std::string error;
    if (!emulateDirectory) {
        opened.bus = OpenSystemHidBus();
    } else {
        auto machine = emu::OpenEmulatedMachine(*emulateDirectory, emu::MachineUse::Drive, error);
        if (!machine) {
            const std::string lock = *emulateDirectory + "/" + emu::kMachineLockName;
            opened.failure = error == LockHeldText(lock) ? kExitDeviceBusy : kExitMachineUnusable;
            return opened;
        }
        opened.machine = machine.get();
        opened.bus = std::move(machine);
    }
    // One korvane at a time drives the digitizer.
    if (!opened.bus->ClaimDevices(error)) opened.failure = kExitDeviceBusy;
    return opened;
}

// A watched command whose device another korvane drives says so, or a
// double-clicked shortcut would seem dead; a plain start, which an
// installer runs unseen, only exits.
void SayDeviceBusy(const CommandLine& line) {
    const std::string again =
        line.command == CliCommand::Update ? NextCommands::Windowed().update : NextCommands::Windowed().verify;
    const std::string text =
        "Another korvane is driving the digitizer. Wait for it to finish, then run " + again + " again.";
    MessageBoxW(nullptr, windows::Wide(text).c_str(), windows::Wide(ProgramTitle()).c_str(), MB_OK | MB_ICONWARNING);
}

int RunWindowed(HINSTANCE instance) {
    const std::optional<CommandLine> line = WindowedCommandLine(ProgramArguments(0, nullptr));
    if (!line) return kExitUsage;
    const bool watched = line->command != CliCommand::PlainStart;
    const OpenedBus opened = OpenBus(line->emulateDirectory);
    if (opened.failure == kExitDeviceBusy && watched) SayDeviceBusy(*line);
    if (opened.failure != kExitDone) return opened.failure;
    // Watched, the command runs on the window's thread: its waits keep the
    // window alive.
    SystemClock systemClock;
    MessageDispatchingClock dispatchingClock;
    Clock& clock = watched ? static_cast<Clock&>(dispatchingClock) : systemClock;
    // An emulated device that does not answer keeps the window alive too.
    if (opened.machine) opened.machine->UseTransportClock(clock);
    CDigitizer digitizer;
    const auto images = std::make_unique<CFirmwareImages>();
    WindowedRun run{.bus = *opened.bus,
                    .clock = clock,
                    .digitizer = digitizer,
                    .images = *images,
                    .steps = StepsOf(*line),
                    .watched = watched,
                    .command = line->command,
                    .plan = PlanOf(*line)};
    DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_KORVANE_DIALOG), nullptr, DialogProc,
                    reinterpret_cast<LPARAM>(&run));
    if (!run.host) return kExitNoDialog;
    if (watched) return run.outcome.achieved.value_or(false) ? kExitDone : kExitNotAchieved;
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
