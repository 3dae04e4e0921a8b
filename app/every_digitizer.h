// --all: update, verify or version on every digitizer at once. Each device
// has a run of its own on a thread of its own: its own dialog, device
// record, images, clock and view of the bus, and it is followed through its
// restart by its name, never by its node or index. One device's failure
// never stops or changes another's run.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/korvane_dlg.h"
#include "emu/emulated_hid_bus.h"
#include "hid/bus/hid_bus.h"

namespace korvane {

// What one device's run found and did.
struct DeviceRunReport {
    std::string name;
    std::string path;
    // The versions found before the command, and those the device reports
    // once it is back after the restart its run ended with (ReadAfterRestart);
    // nothing where they are not known.
    struct Versions {
        std::optional<int32_t> bootloader;
        std::optional<uint32_t> firmware;
    };
    Versions before;
    std::optional<Versions> after;
    // Whether the device came back after that restart; nothing where the run
    // did not leave it restarting.
    std::optional<bool> cameBack;
    bool achieved = false;
    std::string closingLine;  // the closing lines of its commands
};

// The report of a device's run from what its dialog learned: `closingLines`,
// the closing lines of its commands. Its `after` is left to ReadAfterRestart.
DeviceRunReport ReportOfRun(const std::string& name, const std::string& path, const CKorvaneDlg& dlg,
                            bool achieved, const std::vector<std::string>& closingLines);

// Where the run left the device restarting (its last command took the
// closing restart request), waits for it to come back, as update --verify
// does, and reads what it reports: the version check's requests (the
// bootloader's answer to the version query, the firmware's version as it
// enumerates), which restart it once more. Nothing of it is shown. Into
// `report`: `after` and `cameBack`. `verifyAfterUpdate`: the run was update
// --verify, whose verify already waited for the device.
void ReadAfterRestart(CKorvaneDlg& dlg, bool verifyAfterUpdate, DeviceRunReport& report);

// The digitizers --all takes, each once, by name; nothing when the
// interfaces cannot be enumerated.
struct BenchDevice {
    std::string name;
    std::string path;
};
std::optional<std::vector<BenchDevice>> EveryDigitizer(HidBus& bus);

// Runs the command line's command (update, verify or version) on each
// device at once and waits for all of them; `machine`, where the bus is
// the emulated one, gets each device's waits. The reports are in the
// order of `devices`.
std::vector<DeviceRunReport> RunOnEveryDigitizer(const CommandLine& line, const std::vector<BenchDevice>& devices,
                                                 HidBus& bus, emu::EmulatedHidBus* machine, std::ostream& out,
                                                 std::ostream& err, bool terminal);

// The table the run ends with: each device, its versions before and after,
// whether it achieved its outcome, and its closing line.
void PrintBenchTable(const std::vector<DeviceRunReport>& reports, std::ostream& out);

}  // namespace korvane
