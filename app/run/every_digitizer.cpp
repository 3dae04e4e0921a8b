#include "app/run/every_digitizer.h"

#include <memory>
#include <mutex>
#include <thread>

#include "app/run/command_steps.h"
#include "app/run/interface_listing.h"
#include "core/clock.h"
#include "hid/bus/serialized_hid_bus.h"

namespace korvane {

namespace {

// One device's whole run, on its own thread: everything it works with is
// its own but the bus, which its view reaches under the shared lock.
DeviceReport RunDevice(const CommandLine& line, const BenchDevice& device, HidBus& bus, std::mutex& busLock,
                       emu::EmulatedHidBus* machine, DialogHost& host) {
    SerializedHidBus view(bus, busLock);
    SystemClock systemClock;
    VirtualClock virtualClock;
    Clock& baseClock = line.instant ? static_cast<Clock&>(virtualClock) : systemClock;
    ObservedClock clock(baseClock, [&](uint32_t milliseconds) {
        if (!machine) return;
        const std::lock_guard<std::mutex> held(busLock);
        machine->WaitedOn(device.name, milliseconds);
    });
    CDigitizer digitizer;
    const auto images = std::make_unique<CFirmwareImages>();
    // FW_Version.ini is one file: several devices' runs do not write it.
    KorvaneServices services{view, clock, host, digitizer, *images, "", DeviceSelector::ByName(device.name)};
    services.next = NextCommands::ForDevice(device.name);
    CKorvaneDlg dlg(services);
    const RunOutcome run = RunSteps(dlg, StepsOf(line), false);
    bool achieved = run.achieved.value_or(false);
    if (line.verifyAfterUpdate) achieved = VerifyAfterUpdate(dlg, host, achieved);
    DeviceReport report = ReportOfRun(device.name, dlg, achieved);
    if (report.path.empty()) report.path = device.path;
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
    std::mutex busLock;
    std::vector<std::thread> runs;
    for (size_t i = 0; i < devices.size(); ++i) {
        runs.emplace_back([&, i] { reports[i] = RunDevice(line, devices[i], bus, busLock, machine, *hosts[i]); });
    }
    for (std::thread& run : runs) run.join();
    return reports;
}

}  // namespace korvane
