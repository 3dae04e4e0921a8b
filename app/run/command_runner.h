// Runs the main dialog's commands the way a run of korvane needs them: each
// step under the policy it declares (the instance lock, stop signals held
// while the flash is written, the device closed after, the run ended).
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "app/cli/command_line.h"
#include "app/dialog/korvane_dlg.h"

namespace korvane {

// One step of a run: a button of the main dialog, or work of the command
// line's own between two buttons.
struct RunStep {
    CommandPolicy policy;
    std::function<void(CKorvaneDlg&)> run;
};

// Clicks a button of the command table, with the list items selected first
// that get-feature=ID,SIZE names.
RunStep ButtonStep(const ButtonPress& press);

// Whether any step talks to the device, so that the run must hold the
// instance lock.
bool DrivesDevice(std::span<const RunStep> steps);

// The start-up's work, the whole run of a plain start.
std::vector<RunStep> StartUpSteps();

// How a run went, as its exit status needs it.
struct RunOutcome {
    // A command showed a failure: a message box that tells of one, a
    // failure of Korvane's own, or a closing line of a command that did not
    // succeed.
    bool failureShown = false;
    // Whether the last update, write, verify or version check achieved what
    // it is for; nothing when none ran.
    std::optional<bool> achieved;
};

// The dialog prepared as its start-up does up to where it would take
// input, then each step in turn until one ends the run, or an interruption
// held off while a step wrote the flash; the device is closed at the end,
// as the dialog's Cancel does. `deferSignals`: whether the steps that write
// the flash hold interruptions off themselves; a command that holds them
// for its whole run, and runs on several threads at once, leave that to
// the one that started them.
RunOutcome RunSteps(CKorvaneDlg& dlg, std::span<const RunStep> steps, bool deferSignals = true);

}  // namespace korvane
