// What a device reports once it is back from the restart its run ended
// with: the "after" of the run's report, read from the device, never
// inferred from what the command meant to write.
#pragma once

#include "app/dialog/korvane_dlg.h"
#include "app/run/device_report.h"

namespace korvane {

// Where the run left the device restarting (its last command took the
// closing restart request), waits for it to come back, as update --verify
// does, and reads what it reports: the version check's requests (the
// bootloader's answer to the version query, the firmware's version as it
// enumerates), which restart it once more. Nothing of it is shown, and no
// FW_Version.ini is written. Into `report`: `after` and `cameBack`.
// `verifyAfterUpdate`: the run was update --verify, whose verify already
// waited for the device.
void ReadAfterRestart(CKorvaneDlg& dlg, bool verifyAfterUpdate, DeviceReport& report);

}  // namespace korvane
