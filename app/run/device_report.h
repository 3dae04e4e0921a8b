// What one device's run of a command found and did: the facts both the
// text and the JSON output are made from, for one device and for many.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/dialog/korvane_dlg.h"

namespace korvane {

struct DeviceReport {
    std::string name;  // the name that outlives its restart, else its path
    std::string path;  // empty where discovery found no device
    bool achieved = false;
    std::vector<std::string> closingLines;  // of its commands, in order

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
    // did not leave it restarting, or nobody looked.
    std::optional<bool> cameBack;

    // What each command learned, where it ran.
    CDigitizer digitizer;
    std::optional<DeviceDescription> discovered;
    std::optional<UpdateOutcome> update;
    std::optional<VerifyOutcome> verify;
    std::optional<VersionCheckOutcome> version;

    // The closing lines as one text.
    std::string ClosingLine() const;
};

// The report of a device's run from what its dialog learned; its `after` is
// left to ReadAfterRestart. `name`: the
// device's, where it is known before the run (under --all); else it is
// looked for once the run has found the device.
DeviceReport ReportOfRun(const std::string& name, const CKorvaneDlg& dlg, bool achieved);

}  // namespace korvane
