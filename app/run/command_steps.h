// What a command of the command line does with the main dialog: its steps,
// and update --verify's verify once the device has restarted. Shared by the
// run of one device and the runs of --all, one per device.
#pragma once

#include <vector>

#include "app/cli/command_line.h"
#include "app/run/command_runner.h"

namespace korvane {

// The steps of a command; press and the named commands are all buttons of
// the main dialog, with the command line's own work between them.
std::vector<RunStep> StepsOf(const CommandLine& line);

// update --verify, after the update's run: the restarted device verified
// once it has enumerated again, or why it is not. `achieved`: whether the
// update achieved its aim. True when the device verified.
bool VerifyAfterUpdate(CKorvaneDlg& dlg, DialogHost& dialog, bool achieved);

// Waits, bounded, for the dialog's device to enumerate again after its
// restart; true once it has.
bool AwaitRestartedDevice(CKorvaneDlg& dlg);

}  // namespace korvane
