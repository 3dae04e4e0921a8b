#include "app/every_digitizer.h"

#include <algorithm>
#include <memory>
#include <thread>

#include "app/bench_device_host.h"
#include "app/bench_display.h"
#include "app/closing_lines.h"
#include "app/command_steps.h"
#include "app/interface_listing.h"
#include "app/korvane_dlg.h"
#include "core/clock.h"
#include "core/number_text.h"
#include "flash/device_finder.h"
#include "flash/flash_link.h"
#include "flash/version_check.h"
#include "platform/deferred_signals.h"

namespace korvane {

namespace {

using Versions = DeviceRunReport::Versions;

// What the device held before its command, where the command tells it.
void LearnVersions(const CKorvaneDlg& dlg, DeviceRunReport& report) {
    const CDigitizer& digitizer = dlg.Digitizer();
    if (const auto& update = dlg.LastUpdate()) {
        report.before.firmware = update->firmwareVersion;
        if (update->bootloader.version != 0) report.before.bootloader = update->bootloader.version;
    } else if (const auto& check = dlg.LastVersionCheck(); check && check->checked) {
        report.before = Versions{check->bootloader.version, digitizer.m_nFwVersion};
    } else if (dlg.Discovered()) {
        report.before.firmware = digitizer.m_nFwVersion;
    }
}

// Whether the run's last command took its closing restart request; under
// update --verify, whether the device came back for verify is told apart.
struct LastRestart {
    bool restarted = false;
    bool awaited = false;  // verify already waited for it, in vain
};
LastRestart LastRestartOf(const CKorvaneDlg& dlg, bool verifyAfterUpdate) {
    if (const auto& verify = dlg.LastVerify()) return {verify->restarted, false};
    if (const auto& update = dlg.LastUpdate()) {
        // A verify was due and did not run: the device was not back for it.
        return {update->restarted, verifyAfterUpdate && update->Succeeded()};
    }
    if (const auto& check = dlg.LastVersionCheck()) return {check->restarted, false};
    return {};
}

// A dialog that shows nothing: what the reading after the restart meets is
// said in the table, not as the device's messages.
class UnshownDialog final : public DialogPort {
public:
    void SetItemText(int, const std::string&) override {}
    void ShowMessage(const std::string&) override {}
    void ShowHint(const std::string&) override {}
};

// One device's whole run, on its own thread: everything it works with is
// its own but the bus, which serves every run at once.
DeviceRunReport RunDevice(const CommandLine& line, const BenchDevice& device, size_t slot, HidBus& bus,
                          emu::EmulatedHidBus* machine, BenchDisplay& display) {
    SystemClock systemClock;
    VirtualClock virtualClock;
    Clock& baseClock = line.instant ? static_cast<Clock&>(virtualClock) : systemClock;
    ObservedClock clock(baseClock, [&](uint32_t milliseconds) {
        if (machine) machine->WaitedOn(device.name, milliseconds);
    });
    // A request the emulated device leaves unanswered waits on this run's
    // clock, for this run alone.
    struct TransportClock {
        emu::EmulatedHidBus* machine;
        const std::string& name;
        ~TransportClock() {
            if (machine) machine->UseTransportClock(name, nullptr);
        }
    } transport{machine, device.name};
    if (machine) machine->UseTransportClock(device.name, &baseClock);
    BenchDeviceHost host(display, slot);
    CDigitizer digitizer;
    const auto images = std::make_unique<CFirmwareImages>();
    // FW_Version.ini is one file: several devices' runs do not write it.
    CKorvaneDlg dlg(KorvaneServices{bus, clock, host, digitizer, *images, "", DeviceSelector::ByName(device.name)});
    const std::vector<RunStep> steps = StepsOf(line);
    const RunOutcome run = RunSteps(dlg, steps, false);
    bool achieved = run.achieved.value_or(false);
    if (line.verifyAfterUpdate) achieved = VerifyAfterUpdate(dlg, host, achieved);

    DeviceRunReport report = ReportOfRun(device.name, device.path, dlg, achieved, host.Outcomes());
    ReadAfterRestart(dlg, line.verifyAfterUpdate, report);
    return report;
}

std::string VersionsText(const std::optional<Versions>& versions) {
    if (!versions || (!versions->bootloader && !versions->firmware)) return "-";
    std::string text;
    if (versions->bootloader) text = "BL " + BootloaderVersionText(*versions->bootloader);
    if (versions->firmware) {
        if (!text.empty()) text += ' ';
        text.append("FW ").append(Hex(*versions->firmware));
    }
    return text;
}

// After the restart: what the device reported, or that it did not come back.
std::string AfterText(const DeviceRunReport& report) {
    return report.cameBack == false ? "not back" : VersionsText(report.after);
}

}  // namespace

DeviceRunReport ReportOfRun(const std::string& name, const std::string& path, const CKorvaneDlg& dlg,
                            bool achieved, const std::vector<std::string>& closingLines) {
    DeviceRunReport report{name, path, {}, std::nullopt, std::nullopt, achieved, ""};
    LearnVersions(dlg, report);
    for (const std::string& text : closingLines) {
        if (!report.closingLine.empty()) report.closingLine += ' ';
        report.closingLine += text;
    }
    return report;
}

void ReadAfterRestart(CKorvaneDlg& dlg, bool verifyAfterUpdate, DeviceRunReport& report) {
    const LastRestart last = LastRestartOf(dlg, verifyAfterUpdate);
    if (!last.restarted) return;
    report.cameBack = !last.awaited && AwaitRestartedDevice(dlg);
    if (!*report.cameBack) return;
    CommandContext& c = dlg.Commands();
    UnshownDialog unshown;
    CDigitizer digitizer;
    FlashLink link(c.bus, c.clock, unshown, digitizer);
    // No FW_Version.ini: it holds what the command itself found.
    DeviceFinder finder(c.bus, unshown, digitizer, DiscoveryTarget{.fwVersionFile = "", .device = c.device});
    const VersionCheckOutcome check = VersionCheck(link, finder, {});
    Versions after;
    if (check.found) after.firmware = digitizer.m_nFwVersion;
    if (check.checked) after.bootloader = check.bootloader.version;
    report.after = after;
}

std::optional<std::vector<BenchDevice>> EveryDigitizer(HidBus& bus) {
    const std::optional<std::vector<ListedInterface>> interfaces = ListInterfaces(bus, {}, true);
    if (!interfaces) return std::nullopt;
    std::vector<BenchDevice> devices;
    for (const ListedInterface& entry : *interfaces) {
        if (entry.chosen) devices.push_back({DeviceNameOf(entry), entry.path});
    }
    return devices;
}

std::vector<DeviceRunReport> RunOnEveryDigitizer(const CommandLine& line, const std::vector<BenchDevice>& devices,
                                                 HidBus& bus, emu::EmulatedHidBus* machine, std::ostream& out,
                                                 std::ostream& err, bool terminal) {
    std::vector<std::string> names;
    for (const BenchDevice& device : devices) names.push_back(device.name);
    std::vector<DeviceRunReport> reports(devices.size());
    {
        // Held for all of them: a stop signal waits until every device has
        // finished writing. Each device's thread does not hold its own.
        std::optional<DeferredSignals> deferred;
        if (line.command == CliCommand::Update) deferred.emplace();
        BenchDisplay display(out, err, terminal, names);
        std::vector<std::thread> runs;
        for (size_t i = 0; i < devices.size(); ++i) {
            runs.emplace_back([&, i] { reports[i] = RunDevice(line, devices[i], i, bus, machine, display); });
        }
        for (std::thread& run : runs) run.join();
    }
    return reports;
}

void PrintBenchTable(const std::vector<DeviceRunReport>& reports, std::ostream& out) {
    const std::vector<std::string> headings = {"device", "before", "after", "outcome"};
    std::vector<std::vector<std::string>> rows = {headings};
    for (const DeviceRunReport& r : reports) {
        rows.push_back({r.name, VersionsText(r.before), AfterText(r), r.achieved ? "done" : "FAILED"});
    }
    std::vector<size_t> widths(headings.size(), 0);
    for (const auto& row : rows) {
        for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        std::string text;
        for (size_t c = 0; c < rows[i].size(); ++c) {
            text += rows[i][c];
            if (c + 1 < rows[i].size()) text.append(widths[c] + 2 - rows[i][c].size(), ' ');
        }
        if (i > 0) text += "  " + reports[i - 1].closingLine;
        out << text << '\n';
    }
    out << std::flush;
}

}  // namespace korvane
