#include "app/run/every_digitizer.h"

#include <memory>
#include <thread>

#include "app/run/after_restart.h"
#include "app/run/command_steps.h"
#include "app/run/interface_listing.h"
#include "core/clock.h"

namespace korvane {

namespace {

// One device's whole run, on its own thread: everything it works with is
// its own but the bus, which serves every run at once.
DeviceReport RunDevice(const CommandLine& line, const BenchDevice& device, HidBus& bus, emu::EmulatedHidBus* machine,
                       DialogHost& host) {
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
    CDigitizer digitizer;
    const auto images = std::make_unique<CFirmwareImages>();
    // FW_Version.ini is one file: several devices' runs do not write it.
    KorvaneServices services{bus, clock, host, digitizer, *images, "", DeviceSelector::ByName(device.name)};
    services.next = NextCommands::ForDevice(device.name);
    CKorvaneDlg dlg(services);
    const RunOutcome run = RunSteps(dlg, StepsOf(line), false);
    bool achieved = run.achieved.value_or(false);
    if (line.verifyAfterUpdate) achieved = VerifyAfterUpdate(dlg, host, achieved);
    DeviceReport report = ReportOfRun(device.name, dlg, achieved);
    if (report.path.empty()) report.path = device.path;
    ReadAfterRestart(dlg, line.verifyAfterUpdate, report);
    return report;
}

}  // namespace

std::optional<std::vector<BenchDevice>> EveryDigitizer(HidBus& bus) {
    const std::optional<std::vector<ListedInterface>> interfaces = ListInterfaces(bus, {}, true);
    if (!interfaces) return std::nullopt;
    std::vector<BenchDevice> devices;
    for (const ListedInterface& entry : *interfaces) {
        if (entry.chosen) devices.push_back({DeviceNameOf(entry), entry.path});
    }
    return devices;
}

std::vector<DeviceReport> RunOnEveryDigitizer(const CommandLine& line, const std::vector<BenchDevice>& devices,
                                              HidBus& bus, emu::EmulatedHidBus* machine,
                                              std::span<DialogHost* const> hosts) {
    std::vector<DeviceReport> reports(devices.size());
    std::vector<std::thread> runs;
    for (size_t i = 0; i < devices.size(); ++i) {
        runs.emplace_back([&, i] { reports[i] = RunDevice(line, devices[i], bus, machine, *hosts[i]); });
    }
    for (std::thread& run : runs) run.join();
    return reports;
}

}  // namespace korvane
