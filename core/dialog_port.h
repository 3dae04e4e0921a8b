// What the commands show the user: the texts of the main dialog's controls
// (the status text and the report box), its progress, its message boxes and
// hints. Each front end (console, windowed, recording) implements it above
// the commands and maps each call to what it has: controls, a bar, lines or
// a message box. No front end reads meaning back out of a text.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/control_ids.h"

namespace korvane {

// The stages of a command that changes or judges the flash, so that a front
// end can tell the user where the command is without reading its texts.
enum class Phase {
    StartingBootloader,  // the switch into the bootloader and its version
    Erasing,             // the unlock and the sector erase
    WritingBootloader,
    WritingFirmware,
    MarkingComplete,  // the end-of-image records
    Verifying,        // the device compares its firmware with the built-in one
    Restarting,       // the request that leaves the bootloader
    AwaitingDevice,   // the restarted device enumerating again (update --verify)
};

// A stage still to come, and about how long it takes: what a front end
// weighs one percentage for the whole command by.
struct PhaseWork {
    Phase phase;
    uint32_t milliseconds;
};

class DialogPort {
public:
    virtual ~DialogPort() = default;

    // Replaces the whole text of a control.
    virtual void SetItemText(int id, const std::string& text) = 0;
    // A status text that tells how far a step has come: `text` exactly as
    // the status control shows it, and the count it tells, `done` of
    // `total`. Where nothing draws the count, it is the status text alone.
    virtual void ShowProgress(const std::string& text, int done, int total) {
        static_cast<void>(done);
        static_cast<void>(total);
        SetItemText(IDC_STATUS_TEXT, text);
    }
    // A new stage of the command begins; what follows belongs to it.
    virtual void BeginPhase(Phase phase) { static_cast<void>(phase); }
    // The stages the procedure under way goes through after the one under
    // way, once it knows them (the update, once the bootloader has told its
    // version): a front end weighs its progress by them.
    virtual void PlanPhases(std::span<const PhaseWork> rest) { static_cast<void>(rest); }
    // How far the stage under way has come, where no status text counts it
    // (the erase, sector by sector): `done` of `total`.
    virtual void AdvancePhase(int done, int total) {
        static_cast<void>(done);
        static_cast<void>(total);
    }
    // A modal message box with only an OK button that tells of a failure.
    virtual void ShowMessage(const std::string& text) = 0;
    // The one message box that tells of success (a feature report read):
    // shown as the others are, and no failure.
    virtual void ShowSuccessMessage(const std::string& text) { ShowMessage(text); }
    // Advice for the user beside a message: how to fix what went wrong.
    virtual void ShowHint(const std::string& text) = 0;
    // A failure of Korvane's own, not one of the system's message boxes (a
    // result file it could not write). Where there is a console it reads as
    // a message box does; the windowed program shows nothing of its own and
    // ends with an exit status that says it instead.
    virtual void ShowOwnFailure(const std::string& text) { ShowMessage(text); }
};

}  // namespace korvane
