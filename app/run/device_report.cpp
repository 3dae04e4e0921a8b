/*
 * Gathers what a dialog learned during its commands into one DeviceReport, and joins the report's
 * closing lines into one text. The versions held before the command come from one source: the
 * update's outcome, else a completed version check, else discovery alone. `after` and `cameBack`
 * are left unset here.
 */
#include "app/run/device_report.h"

namespace korvane {

namespace {

using Versions = DeviceReport::Versions;

// What the device held before its command, where the command tells it.
void LearnVersions(const CKorvaneDlg& dlg, DeviceReport& report) {
    const CDigitizer& digitizer = dlg.Digitizer();
    if (const auto& update = dlg.LastUpdate()) {
        report.before.firmware = update->firmwareVersion;
        // Zero counts as not known: `before.bootloader` then stays empty.
        if (update->bootloader.version != 0) report.before.bootloader = update->bootloader.version;
    } else if (const auto& check = dlg.LastVersionCheck(); check && check->checked) {
        // A check that was made but not completed falls through to discovery's branch, which gives
        // the firmware version only.
        report.before = Versions{check->bootloader.version, digitizer.m_nFwVersion};
    } else if (dlg.Discovered()) {
        report.before.firmware = digitizer.m_nFwVersion;
    }
}

}  // namespace

std::string DeviceReport::ClosingLine() const {
    std::string line;
    for (const std::string& text : closingLines) {
        // {"a", "b"} gives "a b"; no space comes before the first text.
        if (!line.empty()) line += ' ';
        line += text;
    }
    return line;
}

DeviceReport ReportOfRun(const std::string& name, const CKorvaneDlg& dlg, bool achieved) {
    DeviceReport report;
    // The device record keeps the last path discovery looked at, found or not.
    if (dlg.Discovered()) report.path = dlg.Digitizer().m_szDevicePath;
    // Needs `path` set above. With no name and nothing discovered, both stay empty.
    report.name = name.empty() ? report.path : name;
    report.achieved = achieved;
    report.closingLines = dlg.ClosingLines();
    report.digitizer = dlg.Digitizer();
    report.discovered = dlg.Discovered();
    report.update = dlg.LastUpdate();
    report.verify = dlg.LastVerify();
    report.version = dlg.LastVersionCheck();
    LearnVersions(dlg, report);
    return report;
}

}  // namespace korvane
