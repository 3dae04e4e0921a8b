// Runs the main dialog's commands the way a run of korvane needs them: each
// step under the policy it declares (the instance lock, stop signals held
// while the flash is written, the device closed after, the run ended).
#pragma once

#include <functional>
#include <span>
#include <vector>

#include "app/command_line.h"
#include "app/korvane_dlg.h"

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

// The dialog prepared as its start-up does up to where it would take
// input, then each step in turn until one ends the run; the device is
// closed at the end, as the dialog's Cancel does.
void RunSteps(CKorvaneDlg& dlg, DialogHost& dialog, std::span<const RunStep> steps);

}  // namespace korvane
