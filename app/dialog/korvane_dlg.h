// The main dialog: its start-up sequence and its command table. Every
// command is a button handler that runs to its end before the next.
#pragma once

#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "app/dialog/korvane_services.h"
#include "app/dialog/shown_failures.h"
#include "flash/bootloader_steps.h"
#include "flash/device_finder.h"
#include "flash/flash_link.h"
#include "flash/flash_verify.h"
#include "flash/update_procedure.h"
#include "flash/version_check.h"
#include "hid/report/device_description.h"

namespace korvane {

// What a command needs from the run around it.
struct CommandPolicy {
    bool drivesDevice = false;  // talks to the device: one korvane at a time (the instance lock)
    bool writesFlash = false;   // stop signals wait until it has finished
    bool closesDevice = false;  // the device is closed after it
    bool endsRun = false;       // it ends the dialog, and so the run
};

class CKorvaneDlg {
public:
    struct Command {
        int id;
        const char* name;     // the button's name on the command line
        const char* caption;  // as the dialog shows it
        void (CKorvaneDlg::*handler)();
        CommandPolicy policy;
    };
    static std::span<const Command> CommandTable();
    static const Command* FindCommand(const std::string& name);

    explicit CKorvaneDlg(KorvaneServices services);
    CKorvaneDlg(const CKorvaneDlg&) = delete;
    CKorvaneDlg& operator=(const CKorvaneDlg&) = delete;

    // The start-up up to the point where the dialog would take input.
    void PrepareControls();
    // Clicks a button of the command table.
    void Click(const Command& command) { (this->*command.handler)(); }

    void OnBnClickedOk();
    void OnBnClickedCancel();
    void OnBnClickedGetHid();
    // Get HID once more after the update restarted the device (update
    // --verify): what the update's discovery said is not said again.
    void FindDeviceAgain();
    void OnBnClickedCloseHid();
    void OnBnClickedCheckFlash();
    void OnBnClickedGetFeature();
    void OnBnClickedGetFwVersion();
    void OnBnClickedVersion();
    void OnBnClickedEnterFlash();
    void OnBnClickedResetStart();
    void OnBnClickedUnlock();
    void OnBnClickedErase();
    void OnBnClickedWrite();
    void OnBnClickedFwUpdate();
    void OnBnClickedVerify();

    // Replaces the whole text of a control.
    void SetItemText(int id, const std::string& text);

    DialogHost& Host() { return m_services.dialog; }
    CommandContext& Commands() { return m_services.commands; }
    const CDigitizer& Digitizer() const { return m_services.commands.digitizer; }
    // Closes the device if one is open; what was learned about it stays.
    void CloseDevice();

    // What the last discovery learned of the device (Get HID's, or the one
    // a command ran itself); nothing when it found none.
    const std::optional<DeviceDescription>& Discovered() const { return m_finder.LastFound(); }
    // Whether the last update, write, verify or version check achieved what
    // it is for (the update completed or had nothing to do, every block
    // verified, a version read), whatever passing failures it showed on the
    // way; nothing until one has run.
    std::optional<bool> Achieved() const { return m_achieved; }
    // How the last update or write, verify or version check ended; nothing
    // until one has run.
    const std::optional<UpdateOutcome>& LastUpdate() const { return m_lastUpdate; }
    const std::optional<VerifyOutcome>& LastVerify() const { return m_lastVerify; }
    const std::optional<VersionCheckOutcome>& LastVersionCheck() const { return m_lastVersion; }
    // Whether a command showed a failure: a message box that tells of one, a
    // failure of Korvane's own, or a closing line of a command that did not
    // succeed.
    bool FailureShown() const { return m_shown.FailureShown() || m_outcomeFailed; }
    // The closing lines the commands ended with, in order.
    const std::vector<std::string>& ClosingLines() const { return m_closingLines; }

private:
    // Discovery's preset of Get Feature's lists.
    void PresetAnswerReport();
    // The command's closing line, and whether it achieved its aim.
    void ShowClosingLine(const std::string& text, bool achieved);
    void ShowUpdateOutcome(const UpdateOutcome& outcome);
    // The bootloader as the device record knows it, and what a step learned
    // of it kept there.
    BootloaderState KnownBootloader() const;
    void Learn(const BootloaderState& bootloader);

    KorvaneServices m_services;
    // The commands show what they show through it, so that the dialog
    // knows whether a failure was among it.
    ShownFailures m_shown{m_services.dialog};
    FlashLink m_link{m_services.commands.bus, m_services.commands.clock, m_shown, m_services.commands.digitizer};
    DeviceFinder m_finder{m_services.commands.bus, m_shown, m_services.commands.digitizer,
                          m_services.commands.Discovery()};
    // What discovery said during this dialog's update and what follows it.
    std::set<std::string> m_discoveryShown;
    std::optional<bool> m_achieved;
    std::optional<UpdateOutcome> m_lastUpdate;
    std::optional<VerifyOutcome> m_lastVerify;
    std::optional<VersionCheckOutcome> m_lastVersion;
    bool m_outcomeFailed = false;
    std::vector<std::string> m_closingLines;
};

}  // namespace korvane
