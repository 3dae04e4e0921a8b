#include "app/command_outputs.h"

#include <algorithm>
#include <memory>
#include <set>

#include "app/console/bench_device_host.h"
#include "app/console/bench_display.h"
#include "app/console/console_dialog_host.h"
#include "app/console/run_text.h"
#include "app/json/device_json.h"
#include "app/json/run_json.h"
#include "app/run/after_restart.h"
#include "app/run/command_plan.h"
#include "app/run/command_steps.h"
#include "app/run/every_digitizer.h"
#include "core/control_ids.h"
#include "core/system_texts.h"
#include "hid/discovery/digitizer.h"
#include "hid/discovery/discovery.h"
#include "hid/discovery/fw_version_file.h"
#include "hid/report/printable_text.h"
#include "platform/deferred_signals.h"

namespace korvane {

namespace {

bool InterruptionHeld() { return HeldInterruption().has_value(); }

std::optional<std::string> HeldInterruptionName() {
    const std::optional<int> held = HeldInterruption();
    return held ? std::optional(InterruptionName(*held)) : std::nullopt;
}

void SayProblems(const std::vector<std::string>& problems, std::ostream& err) {
    for (const std::string& problem : problems) err << "korvane: " << problem << "\n";
}

// How many devices carry a device marker, by their names: a look at the
// enumeration alone, which opens nothing.
size_t MarkedDevices(HidBus& bus) {
    const HidResult<std::unique_ptr<HidInterfaceList>> present = bus.PresentInterfaces();
    if (!present) return 0;
    const HidInterfaceList& interfaces = **present;
    std::set<std::string> names;
    for (int index = 0; index < interfaces.IndexLimit(); ++index) {
        const std::optional<std::string> path = interfaces.InterfacePath(index);
        if (path && HasDeviceMarker(*path)) names.insert(interfaces.InterfaceName(index).value_or(*path));
    }
    return names.size();
}

// Where several digitizers are attached and the command line names none, a
// command that takes one says which it took, how many there are, and how to
// choose; it returns the name of the one taken. A look of its own, beside
// the run's traffic; a replay, which answers only what was recorded, is
// left alone.
std::optional<std::string> SayWhichDigitizer(const CliCommandEntry& command, const CommandLine& line, BusStack& bus,
                                             std::ostream& err) {
    const bool choosesOne = command.devices == DevicePolicy::OneOrEvery || command.json == JsonDocument::Device;
    if (!choosesOne || line.device || bus.Replays() || MarkedDevices(bus.Unwatched()) < 2) return std::nullopt;
    const std::optional<std::vector<BenchDevice>> digitizers = EveryDigitizer(bus.Unwatched());
    if (!digitizers || digitizers->size() < 2) return std::nullopt;
    const std::string name = digitizers->front().name;
    err << "korvane: " << digitizers->size() << " digitizers are attached; this run takes " << PrintableText(name)
        << ", the first that discovery finds. Choose one with --device NAME"
        << (command.devices == DevicePolicy::OneOrEvery ? ", or take every one with --all" : "")
        << " (korvane list shows their names).\n";
    return name;
}

}  // namespace

int ListEveryInterface(const CommandLine& line, BusStack& bus, Console& io) {
    const DeviceSelector selector = line.device ? DeviceSelector::Named(*line.device) : DeviceSelector();
    const std::optional<std::vector<ListedInterface>> interfaces = ListInterfaces(bus.Devices(), selector, line.all);
    if (!interfaces) {
        io.err << "korvane: cannot enumerate the HID interfaces\n";
    } else if (line.json) {
        WriteInterfaceListJson(*interfaces, line.report, io.out);
    } else {
        PrintInterfaceList(*interfaces, line.report, io.out);
    }
    const std::vector<std::string> problems = bus.Finish();
    SayProblems(problems, io.err);
    return interfaces && problems.empty() ? kExitOk : kExitFailure;
}

int RunOnOneDevice(const CliCommandEntry& command, const CommandLine& line, const std::vector<RunStep>& steps,
                   BusStack& bus, Console& io) {
    const DeviceSelector selector = line.device ? DeviceSelector::Named(*line.device) : DeviceSelector();
    // A --device that names nothing is refused before anything is sent.
    if (const std::vector<std::string> unknown = UnknownDeviceReport(bus.Devices(), selector); !unknown.empty()) {
        SayProblems(unknown, io.err);
        SayProblems(bus.Finish(), io.err);
        return kExitFailure;
    }
    const std::optional<std::string> taken = SayWhichDigitizer(command, line, bus, io.err);
    SystemClock systemClock;
    VirtualClock virtualClock;
    Clock& baseClock = line.instant ? static_cast<Clock&>(virtualClock) : systemClock;
    // A recording notes the wait before each request; a replay compares it.
    emu::EmulatedHidBus* machine = bus.Machine();
    ObservedClock clock(baseClock, [&bus, machine](uint32_t milliseconds) {
        if (RecordingHidBus* recorder = bus.Recorder()) recorder->Waited(milliseconds);
        if (machine) machine->Waited(milliseconds);
    });
    // The transport's wait for an emulated device that does not answer is
    // the run's time, though none of the tool's own waits.
    if (machine) machine->UseTransportClock(baseClock);
    // With --json, standard output holds the document alone.
    std::ostream discarded(nullptr);
    ConsoleDialogHost dialog(line.json ? discarded : io.out, io.err, line.json ? TerminalView{} : io.terminal,
                             line.verbose);
    dialog.Plan(PlanOf(line));
    dialog.WatchInterruptions(InterruptionHeld);
    CDigitizer digitizer;
    const auto images = std::make_unique<CFirmwareImages>();
    KorvaneServices services{bus.Devices(), clock, dialog, digitizer, *images, kFwVersionFileName, selector};
    if (taken) services.next = NextCommands::ForDevice(*taken);
    if (line.device) services.next = NextCommands::ForDevice(*line.device);
    CKorvaneDlg dlg(services);
    const RunOutcome run = RunSteps(dlg, steps, !command.holdsInterruptions);
    bool achieved = run.achieved.value_or(false);
    if (line.verifyAfterUpdate) achieved = VerifyAfterUpdate(dlg, dialog, achieved);
    // The document gives what the device reports once it is back, read
    // before the trace and the replay end.
    std::optional<DeviceReport> report;
    if (line.json && command.json == JsonDocument::Run) {
        const std::string& path = digitizer.m_szDevicePath;
        report =
            ReportOfRun(dlg.Discovered() ? NameOfInterface(bus.Devices(), path).value_or(path) : "", dlg, achieved);
        ReadAfterRestart(dlg, line.verifyAfterUpdate, *report);
    }
    if (machine) {
        if (const std::string problem = machine->StorageProblem(); !problem.empty()) {
            dialog.ShowHint("the emulated device could not save its state, so it failed what would have changed it: " +
                            problem);
        }
    }
    const std::vector<std::string> problems = bus.Finish();
    for (const std::string& problem : problems) dialog.ShowMessage(problem);
    if (line.json && command.json == JsonDocument::Device) {
        WriteDeviceJson(digitizer.m_szDevicePath, dlg.Discovered(), io.out);
    } else if (report) {
        WriteRunJson({command.command, {*report}, HeldInterruptionName()}, io.out);
    } else if (command.json == JsonDocument::Device || line.report) {
        PrintReportBox(dialog.GetItemText(IDC_REPORT_BOX), io.out);
    }
    // A trace left incomplete or a replay that went another way fails any
    // command: the run cannot be trusted as a record or as a test.
    const bool failed = (command.closingLine ? !achieved : run.failureShown) || !problems.empty();
    return failed ? kExitFailure : kExitOk;
}

int RunOnEveryDevice(const CliCommandEntry& command, const CommandLine& line, BusStack& bus, Console& io) {
    const std::optional<std::vector<BenchDevice>> bench = EveryDigitizer(bus.Devices());
    std::vector<DeviceReport> reports;
    if (!bench || bench->empty()) {
        io.err << "korvane: " << (bench ? system_text::kDeviceNotFound : "cannot enumerate the HID interfaces") << "\n";
    } else {
        std::vector<std::string> names;
        for (const BenchDevice& device : *bench) names.push_back(PrintableText(device.name));
        std::ostream discarded(nullptr);
        BenchDisplay display(line.json ? discarded : io.out, io.err, line.json ? TerminalView{} : io.terminal, names,
                             PlanOf(line));
        display.WatchInterruptions(InterruptionHeld);
        std::vector<std::unique_ptr<BenchDeviceHost>> hosts;
        std::vector<DialogHost*> shown;
        for (size_t i = 0; i < bench->size(); ++i) {
            hosts.push_back(std::make_unique<BenchDeviceHost>(display, i));
            shown.push_back(hosts.back().get());
        }
        reports = RunOnEveryDigitizer(line, *bench, bus.Devices(), bus.Machine(), shown);
    }
    std::vector<std::string> problems = bus.Finish();
    if (bus.Machine() && !bus.Machine()->StorageProblem().empty()) problems.push_back(bus.Machine()->StorageProblem());
    SayProblems(problems, io.err);
    if (line.json) {
        WriteRunJson({command.command, reports, HeldInterruptionName()}, io.out);
    } else if (!reports.empty()) {
        PrintBenchTable(reports, io.out, io.terminal.redraws ? io.terminal.Columns() : 0);
    }
    const bool all = !reports.empty() &&
                     std::all_of(reports.begin(), reports.end(), [](const DeviceReport& r) { return r.achieved; });
    return all && problems.empty() ? kExitOk : kExitFailure;
}

}  // namespace korvane
