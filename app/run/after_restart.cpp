#include "app/run/after_restart.h"

#include "app/run/command_steps.h"
#include "flash/device_finder.h"
#include "flash/flash_link.h"
#include "flash/version_check.h"

namespace korvane {

namespace {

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
// said in the report, not as the device's messages.
class UnshownDialog final : public DialogPort {
public:
    void SetItemText(int, const std::string&) override {}
    void ShowMessage(const std::string&) override {}
    void ShowHint(const std::string&) override {}
};

}  // namespace

void ReadAfterRestart(CKorvaneDlg& dlg, bool verifyAfterUpdate, DeviceReport& report) {
    const LastRestart last = LastRestartOf(dlg, verifyAfterUpdate);
    if (!last.restarted) return;
    report.cameBack = !last.awaited && AwaitRestartedDevice(dlg);
    if (!*report.cameBack) return;
    CommandContext& c = dlg.Commands();
    UnshownDialog unshown;
    CDigitizer digitizer;
    FlashLink link(c.bus, c.clock, unshown, digitizer);
    DeviceFinder finder(c.bus, unshown, digitizer, DiscoveryTarget{.fwVersionFile = "", .device = c.device});
    const VersionCheckOutcome check = VersionCheck(link, finder, {});
    DeviceReport::Versions after;
    if (check.found) after.firmware = digitizer.m_nFwVersion;
    if (check.checked) after.bootloader = check.bootloader.version;
    report.after = after;
}

}  // namespace korvane
