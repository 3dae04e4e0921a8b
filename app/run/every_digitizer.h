// --all: update, verify or version on every digitizer at once. Each device
// has a run of its own on a thread of its own: its own dialog, device
// record, images and clock, on the one bus that serves them all, and it is
// followed through its restart by its name, never by its node or index. One
// device's failure never stops or changes another's run, nor does a device
// that stops answering.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/cli/command_line.h"
#include "app/dialog/dialog_host.h"
#include "app/run/device_report.h"
#include "emu/emulated_hid_bus.h"
#include "hid/bus/hid_bus.h"

namespace korvane {

// The digitizers --all takes, each once, by name; nothing when the
// interfaces cannot be enumerated.
struct BenchDevice {
    std::string name;
    std::string path;
};
std::optional<std::vector<BenchDevice>> EveryDigitizer(HidBus& bus);

// Runs the command line's command (update, verify or version) on each
// device at once, each showing what it shows through its own host, and
// waits for all of them; `machine`, where the bus is the emulated one, gets
// each device's waits. The reports are in the order of `devices`.
std::vector<DeviceReport> RunOnEveryDigitizer(const CommandLine& line, const std::vector<BenchDevice>& devices,
                                              HidBus& bus, emu::EmulatedHidBus* machine,
                                              std::span<DialogHost* const> hosts);

}  // namespace korvane
