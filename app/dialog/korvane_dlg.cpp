/*
 * Binds each button, and its command-line name, to a handler that runs one HID or flash operation
 * over the link and finder the whole dialog shares. What an operation learns about the bootloader
 * goes into the shared digitizer record, and later commands start from that record, so the order
 * of commands matters. Update, write, verify and version check also store their outcome and leave
 * a closing line, from which the run's success is told. The lists must be filled by
 * PrepareControls before a discovery presets them or Get Feature reads them.
 */
#include "app/dialog/korvane_dlg.h"

#include <cstdio>

#include "app/dialog/closing_lines.h"
#include "core/control_ids.h"
#include "flash/bootloader_steps.h"
#include "flash/flash_verify.h"
#include "flash/sector_erase.h"
#include "flash/single_step_commands.h"
#include "flash/update_command.h"
#include "flash/update_procedure.h"
#include "flash/version_check.h"

namespace korvane {

namespace {

// Items 0x0 to 0x4a of the report ID and length lists.
constexpr int kListItemCount = 75;
// Discovery presets Get Feature's lists to the bootloader's answer: report 8, 4 bytes.
constexpr int kAnswerReportId = 8;
constexpr int kAnswerReportLength = 4;

// Policies: what each command needs of the run around it.
constexpr CommandPolicy kEnds = {.endsRun = true};
constexpr CommandPolicy kCloses = {.closesDevice = true};
constexpr CommandPolicy kClosesAndEnds = {.closesDevice = true, .endsRun = true};
constexpr CommandPolicy kDrives = {.drivesDevice = true};
constexpr CommandPolicy kDrivesClosesAndEnds = {.drivesDevice = true, .closesDevice = true, .endsRun = true};
constexpr CommandPolicy kWrites = {.drivesDevice = true, .writesFlash = true};
// Designated initializers have to follow the member order of CommandPolicy; a flag left out stays
// false.
constexpr CommandPolicy kWritesClosesAndEnds = {
    .drivesDevice = true, .writesFlash = true, .closesDevice = true, .endsRun = true};

// The policy is stated apart from the handler, so a change to one needs the other checked: the
// handlers below that call EndDialog are the ones whose rows carry endsRun.
constexpr CKorvaneDlg::Command kCommands[] = {
    {IDC_OK, "ok", "OK", &CKorvaneDlg::OnBnClickedOk, kEnds},
    {IDC_CANCEL, "close", "Close", &CKorvaneDlg::OnBnClickedCancel, kClosesAndEnds},
    {IDC_GET_HID, "get-hid", "Get HID", &CKorvaneDlg::OnBnClickedGetHid, kDrives},
    {IDC_CLOSE_HID, "close-hid", "Close HID", &CKorvaneDlg::OnBnClickedCloseHid, kCloses},
    {IDC_CHECK_FLASH, "check-flash", "Check Flash", &CKorvaneDlg::OnBnClickedCheckFlash, kDrives},
    {IDC_GET_FEATURE, "get-feature", "Get Feature", &CKorvaneDlg::OnBnClickedGetFeature, kDrives},
    {IDC_GET_FW_VERSION, "get-fw-version", "Get FW Version", &CKorvaneDlg::OnBnClickedGetFwVersion,
     kDrivesClosesAndEnds},
    {IDC_VERSION, "version", "Version", &CKorvaneDlg::OnBnClickedVersion, kDrivesClosesAndEnds},
    {IDC_ENTER_FLASH, "enter-flash", "Enter Flash", &CKorvaneDlg::OnBnClickedEnterFlash, kDrives},
    {IDC_RESET_START, "reset-start", "Reset Start", &CKorvaneDlg::OnBnClickedResetStart, kDrives},
    {IDC_UNLOCK, "unlock", "unLock", &CKorvaneDlg::OnBnClickedUnlock, kDrives},
    {IDC_ERASE, "erase", "Erase", &CKorvaneDlg::OnBnClickedErase, kWrites},
    {IDC_WRITE, "write", "Write", &CKorvaneDlg::OnBnClickedWrite, kWrites},
    {IDC_FW_UPDATE, "fw-update", "FW updating now.  Please don't close it", &CKorvaneDlg::OnBnClickedFwUpdate,
     kWritesClosesAndEnds},
    {IDC_VERIFY, "verify", "Verify", &CKorvaneDlg::OnBnClickedVerify, kDrives},
};

}  // namespace

std::span<const CKorvaneDlg::Command> CKorvaneDlg::CommandTable() { return kCommands; }

// Matches the command-line name exactly, case included, and not the caption: "unlock" is found,
// "unLock" gives nullptr. The result points into the static table, so the caller does not own it.
const CKorvaneDlg::Command* CKorvaneDlg::FindCommand(const std::string& name) {
    for (const Command& command : kCommands) {
        if (name == command.name) return &command;
    }
    return nullptr;
}

// m_services has to stay the first member: the default initializers of m_shown, m_link and
// m_finder read it, m_link and m_finder also take m_shown, and members are built in the order they
// are declared.
CKorvaneDlg::CKorvaneDlg(KorvaneServices services) : m_services(std::move(services)) {}

void CKorvaneDlg::SetItemText(int id, const std::string& text) { m_services.dialog.SetItemText(id, text); }

void CKorvaneDlg::CloseDevice() { CloseHid(m_link); }

void CKorvaneDlg::PrepareControls() {
    DialogHost& dialog = m_services.dialog;
    SetItemText(IDC_STATUS_TEXT, "");
    for (int i = 0; i < kListItemCount; ++i) {
        char item[8];
        // An item's index equals the number it shows (index 74 reads "0x4a"), which lets a
        // selection be used directly as a report ID or length.
        std::snprintf(item, sizeof item, "0x%x", i);
        dialog.InsertListItem(IDC_REPORT_ID_LIST, i, item);
        dialog.InsertListItem(IDC_REPORT_LENGTH_LIST, i, item);
    }
    // Without a selection GetListSelection would give -1, and Get Feature would pass that on if
    // clicked before any discovery.
    dialog.SetListSelection(IDC_REPORT_ID_LIST, 0);
    dialog.SetListSelection(IDC_REPORT_LENGTH_LIST, 0);
}

// Called ahead of the discovery, so the preset replaces the user's selection even when no device
// is found.
void CKorvaneDlg::PresetAnswerReport() {
    m_services.dialog.SetListSelection(IDC_REPORT_LENGTH_LIST, kAnswerReportLength);
    m_services.dialog.SetListSelection(IDC_REPORT_ID_LIST, kAnswerReportId);
}

BootloaderState CKorvaneDlg::KnownBootloader() const {
    const CDigitizer& digitizer = m_services.commands.digitizer;
    return {.flashMode = digitizer.m_bFlashMode, .version = digitizer.m_nBlVersion};
}

// Overwrites both fields unconditionally, so an outcome has to carry over whatever its step did
// not learn anew.
void CKorvaneDlg::Learn(const BootloaderState& bootloader) {
    CDigitizer& digitizer = m_services.commands.digitizer;
    digitizer.m_bFlashMode = bootloader.flashMode;
    digitizer.m_nBlVersion = bootloader.version;
}

// m_achieved follows the latest command, while m_outcomeFailed stays set once raised: after a
// failed verify and then a successful write, Achieved() is true and FailureShown() is true as
// well.
void CKorvaneDlg::ShowClosingLine(const std::string& text, bool achieved) {
    m_achieved = achieved;
    if (!achieved) m_outcomeFailed = true;
    m_closingLines.push_back(text);
    // Goes to the host directly because ShowOutcome is not part of DialogPort; m_shown never sees
    // it, hence the separate m_outcomeFailed.
    m_services.dialog.ShowOutcome(text, achieved);
}

void CKorvaneDlg::ShowUpdateOutcome(const UpdateOutcome& outcome) {
    Learn(outcome.bootloader);
    m_lastUpdate = outcome;
    ShowClosingLine(UpdateClosingLine(outcome, m_services.next), outcome.Succeeded());
}

void CKorvaneDlg::OnBnClickedOk() { m_services.dialog.EndDialog(IDC_OK); }

void CKorvaneDlg::OnBnClickedCancel() {
    CloseHid(m_link);
    m_services.dialog.EndDialog(IDC_CANCEL);
}

void CKorvaneDlg::OnBnClickedGetHid() {
    PresetAnswerReport();
    m_finder.Find();
}

void CKorvaneDlg::FindDeviceAgain() {
    PresetAnswerReport();
    m_finder.Find(&m_discoveryShown);
}

void CKorvaneDlg::OnBnClickedCloseHid() { CloseHid(m_link); }
void CKorvaneDlg::OnBnClickedEnterFlash() { EnterFlash(m_link); }
void CKorvaneDlg::OnBnClickedResetStart() { ResetStart(m_link); }
void CKorvaneDlg::OnBnClickedUnlock() { UnlockButton(m_link); }

// The condition tests whether there is an answer, not what it says: an answer of false is stored
// too and clears m_bFlashMode.
void CKorvaneDlg::OnBnClickedCheckFlash() {
    // A check that read no answer leaves what was known.
    if (const std::optional<bool> running = CheckFlash(m_link)) m_services.commands.digitizer.m_bFlashMode = *running;
}

// Relies on the versions earlier commands left in the record, and adds no closing line, so
// Achieved() keeps its previous value.
void CKorvaneDlg::OnBnClickedErase() {
    const CDigitizer& digitizer = m_services.commands.digitizer;
    Erase(m_link, m_services.commands.images, digitizer.m_nBlVersion, digitizer.m_nFwVersion);
}

// Shares its outcome handling with FW update, but works on m_link as it stands, without handing
// over the finder, and leaves the dialog open.
void CKorvaneDlg::OnBnClickedWrite() {
    ShowUpdateOutcome(RunUpdateProcedure(m_link, m_services.commands.images, KnownBootloader(),
                                         m_services.commands.digitizer.m_nFwVersion));
}

// A verify or version check that leaves the device in its bootloader has not
// done its job, whatever it learned: the device cannot be used until it is
// restarted. Its closing line says so.
void CKorvaneDlg::OnBnClickedVerify() {
    const VerifyOutcome outcome = VerifyFlash(m_link, m_services.commands.images);
    // An empty flashMode means verify learned nothing about the mode, so the record keeps its
    // value. The bootloader version is not touched, which is why Learn is not used.
    if (outcome.flashMode) m_services.commands.digitizer.m_bFlashMode = *outcome.flashMode;
    m_lastVerify = outcome;
    ShowClosingLine(VerifyClosingLine(outcome, m_services.next), outcome.verified && outcome.restarted);
}

void CKorvaneDlg::OnBnClickedGetFeature() {
    const DialogHost& dialog = m_services.dialog;
    // The indexes serve as report ID and length: straight after a preset this asks for report 8
    // with length 4.
    GetFeature(m_link, dialog.GetListSelection(IDC_REPORT_ID_LIST), dialog.GetListSelection(IDC_REPORT_LENGTH_LIST));
}

void CKorvaneDlg::OnBnClickedVersion() {
    PresetAnswerReport();
    const VersionCheckOutcome outcome = VersionCheck(m_link, m_finder, KnownBootloader());
    Learn(outcome.bootloader);
    m_lastVersion = outcome;
    // m_nFwVersion is read only now, since the discovery inside the check may have updated it.
    ShowClosingLine(VersionClosingLine(outcome, m_services.commands.digitizer.m_nFwVersion, m_services.next),
                    outcome.checked && outcome.restarted);
    // The result is IDC_CANCEL even after a successful check; success is told by Achieved(), not
    // by the dialog's result.
    m_services.dialog.EndDialog(IDC_CANCEL);
}

void CKorvaneDlg::OnBnClickedFwUpdate() {
    // Disabled while the update runs: it shows that the update is under way.
    m_services.dialog.EnableItem(IDC_FW_UPDATE, false);
    PresetAnswerReport();
    // m_discoveryShown collects what this discovery says, for FindDeviceAgain to leave out later.
    const UpdateOutcome outcome =
        UpdateFirmware(m_link, m_finder, m_services.commands.images, KnownBootloader(), m_discoveryShown);
    m_services.dialog.EnableItem(IDC_FW_UPDATE, true);
    ShowUpdateOutcome(outcome);
    m_services.dialog.EndDialog(IDC_CANCEL);
}

void CKorvaneDlg::OnBnClickedGetFwVersion() {
    // Exactly the start-up's work: discovery, device closed, dialog ended.
    OnBnClickedGetHid();
    // No outcome is recorded on this path, so Achieved() stays empty if nothing else has run.
    CloseHid(m_link);
    m_services.dialog.EndDialog(IDC_CANCEL);
}

}  // namespace korvane
