#include "app/korvane_app.h"

#include <memory>
#include <optional>

#include "app/about_dlg.h"
#include "app/command_line.h"
#include "app/console_dialog_host.h"
#include "app/deferred_signals.h"
#include "app/instance_lock.h"
#include "app/interface_listing.h"
#include "core/control_ids.h"
#include "emu/emulated_machine.h"
#include "hid/discovery.h"
#include "hid/fw_version_file.h"
#include "hid/hidraw_bus.h"

namespace korvane {

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// A restarted device enumerates again within a few seconds; a slow USB hub
// or I2C controller is given ample time.
constexpr int kComeBackTries = 30;
constexpr uint32_t kComeBackPollMs = 500;

void PrintReportBox(const DialogHost& dialog, std::ostream& out) {
    const std::string report = dialog.GetItemText(IDC_REPORT_BOX);
    if (!report.empty()) out << WithUnixLineEnds(report);
}

// Runs the dialog for a press command: prepared as at start-up, then each
// button in turn until one ends it; the device is closed at the end.
void PressButtons(CKorvaneDlg& dlg, DialogHost& dialog, const std::vector<ButtonPress>& buttons) {
    dlg.PrepareControls();
    for (const ButtonPress& press : buttons) {
        if (dialog.HasEnded()) break;
        if (press.reportId) dialog.SetListSelection(IDC_REPORT_ID_LIST, *press.reportId);
        if (press.reportLength) dialog.SetListSelection(IDC_REPORT_LENGTH_LIST, *press.reportLength);
        const CKorvaneDlg::Command& command = *CKorvaneDlg::FindCommand(press.name);
        // The buttons that write the flash finish what they began.
        std::optional<DeferredSignals> deferred;
        if (command.id == IDC_WRITE || command.id == IDC_FW_UPDATE) deferred.emplace();
        dlg.Click(command);
    }
}

// Discovery, the built-in images decoded, Verify, the device closed.
void FindAndVerify(KorvaneServices& services) {
    CKorvaneDlg dlg(services);
    dlg.PrepareControls();
    dlg.OnBnClickedGetHid();
    services.commands.images.Decode();
    dlg.OnBnClickedVerify();
    CloseDevice(services.commands.bus, services.commands.digitizer);
}

}  // namespace

bool CKorvaneApp::InitInstance() {
    CKorvaneDlg dlg(m_services);
    dlg.OnInitDialog();
    return false;
}

int RunKorvane(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool terminal) {
    std::string error;
    const std::optional<CommandLine> line = ParseCommandLine(args, error);
    if (!line) {
        err << "korvane: " << error << "\n" << UsageText();
        return kExitUsage;
    }
    if (line->command == CliCommand::Help) {
        out << UsageText();
        return kExitOk;
    }
    if (line->command == CliCommand::Version) {
        out << "korvane " << KORVANE_VERSION << "\n" << CAboutDlg::kProductLine << "\n";
        return kExitOk;
    }

    std::unique_ptr<HidBus> bus;
    if (line->emulateDirectory) {
        bus = emu::OpenEmulatedMachine(*line->emulateDirectory, error);
        if (!bus) {
            err << "korvane: " << error << "\n";
            return kExitFailure;
        }
    } else {
        bus = std::make_unique<HidrawBus>();
    }

    if (line->command == CliCommand::List) {
        if (!ListInterfaces(*bus, line->report, out)) {
            err << "korvane: cannot enumerate the HID interfaces\n";
            return kExitFailure;
        }
        return kExitOk;
    }

    const std::string lockPath =
        line->emulateDirectory ? *line->emulateDirectory + "/korvane.lock" : SystemLockPath();
    const std::unique_ptr<InstanceLock> lock = InstanceLock::Take(lockPath, error);
    if (!lock) {
        err << "korvane: " << error << "\n";
        return kExitFailure;
    }

    SystemClock systemClock;
    VirtualClock virtualClock;
    Clock& clock = line->instant ? static_cast<Clock&>(virtualClock) : systemClock;
    ConsoleDialogHost dialog(out, err, terminal);
    CDigitizer digitizer;
    const auto images = std::make_unique<CFirmwareImages>();
    KorvaneServices services{*bus, clock, dialog, digitizer, *images, kFwVersionFileName};

    switch (line->command) {
        case CliCommand::PlainStart:
            CKorvaneApp(services).InitInstance();
            break;
        case CliCommand::Info: {
            CKorvaneDlg dlg(services);
            dlg.PrepareControls();
            dlg.OnBnClickedGetHid();
            CloseDevice(*bus, digitizer);
            PrintReportBox(dialog, out);
            break;
        }
        case CliCommand::VersionCheck: {
            CKorvaneDlg dlg(services);
            dlg.PrepareControls();
            dlg.OnBnClickedVersion();
            break;
        }
        case CliCommand::Update: {
            {
                CKorvaneDlg dlg(services);
                dlg.PrepareControls();
                const DeferredSignals deferred;
                dlg.OnBnClickedFwUpdate();
            }
            if (!line->verifyAfterUpdate || dialog.FailureShown()) break;
            if (!AwaitDigitizer(*bus, clock, kComeBackTries, kComeBackPollMs)) {
                dialog.ShowMessage("the device did not come back within " +
                                   std::to_string(kComeBackTries * kComeBackPollMs / 1000) +
                                   " s of its restart, so it was not verified; run korvane verify once it is back");
                break;
            }
            FindAndVerify(services);
            break;
        }
        case CliCommand::Verify:
            FindAndVerify(services);
            break;
        case CliCommand::Press: {
            CKorvaneDlg dlg(services);
            PressButtons(dlg, dialog, line->buttons);
            CloseDevice(*bus, digitizer);
            break;
        }
        default:
            break;
    }
    if (line->report && line->command != CliCommand::Info) PrintReportBox(dialog, out);
    return dialog.FailureShown() ? kExitFailure : kExitOk;
}

}  // namespace korvane
