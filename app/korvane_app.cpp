#include "app/korvane_app.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include "app/about_dlg.h"
#include "app/command_line.h"
#include "app/command_runner.h"
#include "app/command_steps.h"
#include "app/console_dialog_host.h"
#include "app/every_digitizer.h"
#include "app/interface_listing.h"
#include "app/json_documents.h"
#include "core/control_ids.h"
#include "emu/emulated_machine.h"
#include "hid/bus/recording_hid_bus.h"
#include "hid/bus/system_hid_bus.h"
#include "hid/bus/verbose_hid_bus.h"
#include "hid/discovery/discovery.h"
#include "hid/discovery/fw_version_file.h"
#include "platform/growing_file.h"

namespace korvane {

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

void PrintReportBox(const DialogHost& dialog, std::ostream& out) {
    const std::string report = dialog.GetItemText(IDC_REPORT_BOX);
    if (!report.empty()) out << WithUnixLineEnds(report);
}

// Whether the trace's path lies in the emulated machine's folder, whose
// files (the flash, the state) the trace would replace.
bool InsideFolder(const std::string& path, const std::string& folder) {
    std::error_code ignored;
    const std::filesystem::path file = std::filesystem::weakly_canonical(std::filesystem::absolute(path), ignored);
    const std::filesystem::path root = std::filesystem::weakly_canonical(std::filesystem::absolute(folder), ignored);
    auto f = file.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++f) {
        if (r->empty()) continue;  // a folder named with a trailing separator
        if (f == file.end() || *f != *r) return false;
    }
    return f != file.end();
}

// The commands whose exit status is their outcome, whatever passing
// failures they showed on the way; press keeps "any failure shown".
bool OutcomeDecidesExit(CliCommand command) {
    return command == CliCommand::Update || command == CliCommand::Verify || command == CliCommand::VersionCheck;
}

}  // namespace

int RunKorvane(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool terminal) {
    std::string error;
    const std::optional<CommandLine> line = ParseCommandLine(args, error);
    if (!line) {
        // The error and where help is, as command-line tools say it; the whole
        // help would bury the one line that matters.
        err << "korvane: " << error << "\nTry 'korvane --help' for more information.\n";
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

    const std::vector<RunStep> steps = StepsOf(*line);
    // A run that talks to the device claims it first; list only reads.
    const bool drives = line->command != CliCommand::List && DrivesDevice(steps);
    std::unique_ptr<HidBus> bus;
    emu::EmulatedHidBus* machine = nullptr;
    if (line->emulateDirectory) {
        auto emulated = emu::OpenEmulatedMachine(*line->emulateDirectory,
                                                 drives ? emu::MachineUse::Drive : emu::MachineUse::Look, error);
        machine = emulated.get();
        bus = std::move(emulated);
    } else {
        bus = OpenSystemHidBus();
    }
    if (!bus || (drives && !bus->ClaimDevices(error))) {
        err << "korvane: " << error << "\n";
        return kExitFailure;
    }
    // The layers that watch the traffic stand between the commands and the
    // devices; the commands never know they are there.
    std::unique_ptr<VerboseHidBus> verbose;
    if (line->verbose) {
        verbose = std::make_unique<VerboseHidBus>(*bus, err);
    }
    HidBus& watched = verbose ? static_cast<HidBus&>(*verbose) : *bus;
    std::unique_ptr<GrowingFile> traceFile;
    std::unique_ptr<RecordingHidBus> recorder;
    if (line->recordFile) {
        if (line->emulateDirectory && InsideFolder(*line->recordFile, *line->emulateDirectory)) {
            err << "korvane: cannot record the trace: " << *line->recordFile << ": inside the emulated machine's folder "
                << *line->emulateDirectory << ", whose files it could replace; record it elsewhere\n";
            return kExitFailure;
        }
        traceFile = GrowingFile::Create(*line->recordFile, error);
        if (!traceFile) {
            err << "korvane: cannot record the trace: " << error << "\n";
            return kExitFailure;
        }
        recorder = std::make_unique<RecordingHidBus>(
            watched, [&traceFile](const std::string& text, std::string& why) { return traceFile->Append(text, why); },
            PlatformName());
        // Its header is on the disk before anything is sent, or the run ends
        // here: a full disk must not leave a run with an empty trace.
        if (!recorder->WriteProblem().empty()) {
            err << "korvane: cannot record the trace: " << recorder->WriteProblem() << "\n";
            return kExitFailure;
        }
    }
    HidBus& devices = recorder ? static_cast<HidBus&>(*recorder) : watched;
    // What the run found wrong beside what it showed: a trace it could not
    // write, a replay that went another way than its recording.
    const auto finishRun = [&]() {
        std::vector<std::string> problems;
        if (recorder) {
            recorder->Finish();
            if (!recorder->WriteProblem().empty()) {
                problems.push_back("the trace is incomplete: " + recorder->WriteProblem());
            }
        }
        if (machine) {
            if (std::string problem = machine->FinishRun(); !problem.empty()) problems.push_back(problem);
        }
        return problems;
    };

    const DeviceSelector selector = line->device ? DeviceSelector::Named(*line->device) : DeviceSelector();
    if (line->command == CliCommand::List) {
        const std::optional<std::vector<ListedInterface>> interfaces = ListInterfaces(devices, selector, line->all);
        if (!interfaces) {
            err << "korvane: cannot enumerate the HID interfaces\n";
        } else if (line->json) {
            WriteInterfaceListJson(*interfaces, line->report, out);
        } else {
            PrintInterfaceList(*interfaces, line->report, out);
        }
        const std::vector<std::string> problems = finishRun();
        for (const std::string& problem : problems) err << "korvane: " << problem << "\n";
        return interfaces && problems.empty() ? kExitOk : kExitFailure;
    }
    if (line->all) {
        const std::optional<std::vector<BenchDevice>> bench = EveryDigitizer(devices);
        if (!bench || bench->empty()) {
            err << "korvane: " << (bench ? "Device Not Found ." : "cannot enumerate the HID interfaces") << "\n";
            for (const std::string& problem : finishRun()) err << "korvane: " << problem << "\n";
            return kExitFailure;
        }
        std::ostream discarded(nullptr);
        const std::vector<DeviceRunReport> reports = RunOnEveryDigitizer(
            *line, *bench, devices, machine, line->json ? discarded : out, err, terminal && !line->json);
        std::vector<std::string> problems = finishRun();
        if (machine && !machine->StorageProblem().empty()) problems.push_back(machine->StorageProblem());
        for (const std::string& problem : problems) err << "korvane: " << problem << "\n";
        if (line->json) {
            WriteBenchJson(reports, out);
        } else {
            PrintBenchTable(reports, out);
        }
        const bool all = std::all_of(reports.begin(), reports.end(), [](const auto& r) { return r.achieved; });
        return all && problems.empty() ? kExitOk : kExitFailure;
    }
    // A --device that names nothing is refused before anything is sent.
    if (const std::vector<std::string> unknown = UnknownDeviceReport(devices, selector); !unknown.empty()) {
        for (const std::string& text : unknown) err << "korvane: " << text << "\n";
        for (const std::string& problem : finishRun()) err << "korvane: " << problem << "\n";
        return kExitFailure;
    }

    SystemClock systemClock;
    VirtualClock virtualClock;
    Clock& baseClock = line->instant ? static_cast<Clock&>(virtualClock) : systemClock;
    // A recording notes the wait before each request; a replay compares it.
    ObservedClock clock(baseClock, [&recorder, machine](uint32_t milliseconds) {
        if (recorder) recorder->Waited(milliseconds);
        if (machine) machine->Waited(milliseconds);
    });
    // The transport's wait for an emulated device that does not answer is
    // the run's time, though none of the tool's own waits.
    if (machine) machine->UseTransportClock(baseClock);
    // With --json, standard output holds the document alone.
    std::ostream discarded(nullptr);
    ConsoleDialogHost dialog(line->json ? discarded : out, err, terminal && !line->json);
    CDigitizer digitizer;
    const auto images = std::make_unique<CFirmwareImages>();
    CKorvaneDlg dlg(KorvaneServices{devices, clock, dialog, digitizer, *images, kFwVersionFileName, selector});
    const RunOutcome run = RunSteps(dlg, steps);
    bool achieved = run.achieved.value_or(false);
    if (line->verifyAfterUpdate) achieved = VerifyAfterUpdate(dlg, dialog, achieved);
    // The update's document gives what the device reports once it is back,
    // read before the trace and the replay end.
    std::optional<DeviceRunReport> updateReport;
    if (line->json && line->command == CliCommand::Update) {
        const std::string& path = digitizer.m_szDevicePath;
        updateReport = ReportOfRun(NameOfInterface(devices, path).value_or(path), path, dlg, achieved,
                                   dialog.Outcomes());
        ReadAfterRestart(dlg, line->verifyAfterUpdate, *updateReport);
    }
    if (machine) {
        if (const std::string problem = machine->StorageProblem(); !problem.empty()) {
            dialog.ShowHint("the emulated device could not save its state, so it failed what would have changed it: " +
                            problem);
        }
    }
    const std::vector<std::string> problems = finishRun();
    for (const std::string& problem : problems) dialog.ShowMessage(problem);
    if (line->json && line->command == CliCommand::Info) {
        WriteDeviceJson(digitizer.m_szDevicePath, dlg.Discovered(), out);
    } else if (line->json && line->command == CliCommand::VersionCheck) {
        WriteVersionJson(digitizer, dlg.LastVersionCheck(), out);
    } else if (updateReport) {
        WriteBenchJson({*updateReport}, out);
    } else if (line->json && line->command == CliCommand::Verify) {
        WriteVerifyJson(digitizer.m_szDevicePath, dlg.LastVerify(), out);
    } else if (line->command == CliCommand::Info || line->report) {
        PrintReportBox(dialog, out);
    }
    // A trace left incomplete or a replay that went another way fails any
    // command: the run cannot be trusted as a record or as a test.
    const bool failed = (OutcomeDecidesExit(line->command) ? !achieved : run.failureShown) || !problems.empty();
    return failed ? kExitFailure : kExitOk;
}

}  // namespace korvane
