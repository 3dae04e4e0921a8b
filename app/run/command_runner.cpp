/*
 * Turns button presses into steps and runs them in order on one dialog. Each step carries its
 * command's policy, which RunSteps reads around the call: hold signals, close the device, end the
 * run. The outcome is read from the dialog once the loop is over.
 */
#include "app/run/command_runner.h"

#include <algorithm>
#include <optional>

#include "core/control_ids.h"
#include "platform/deferred_signals.h"

namespace korvane {

RunStep ButtonStep(const ButtonPress& press) {
    const CKorvaneDlg::Command& command = *CKorvaneDlg::FindCommand(press.name);
    // The step runs after this call returns, so press is copied; command is a reference, so its
    // table entry must outlive the step.
    return {command.policy, [&command, press](CKorvaneDlg& dlg) {
                if (press.reportId) dlg.Host().SetListSelection(IDC_REPORT_ID_LIST, *press.reportId);
                if (press.reportLength) dlg.Host().SetListSelection(IDC_REPORT_LENGTH_LIST, *press.reportLength);
                dlg.Click(command);
            }};
}

bool DrivesDevice(std::span<const RunStep> steps) {
    return std::any_of(steps.begin(), steps.end(), [](const RunStep& step) { return step.policy.drivesDevice; });
}

std::vector<RunStep> StartUpSteps() { return {ButtonStep(ButtonPress{"get-fw-version", std::nullopt, std::nullopt})}; }

RunOutcome RunSteps(CKorvaneDlg& dlg, std::span<const RunStep> steps, bool deferSignals) {
    dlg.PrepareControls();
    for (const RunStep& step : steps) {
        {
            std::optional<DeferredSignals> deferred;
            // A flash write is finished before an interruption is acted on.
            if (step.policy.writesFlash && deferSignals) deferred.emplace();
            step.run(dlg);
        }
        if (step.policy.closesDevice) dlg.CloseDevice();
        if (step.policy.endsRun || dlg.Host().HasEnded()) break;
        // Held off while the flash was written: no further button is pressed.
        if (step.policy.writesFlash && HeldInterruption()) break;
    }
    // Reached after a break as well, whatever the step's policy said about closing.
    dlg.CloseDevice();
    return {.failureShown = dlg.FailureShown(), .achieved = dlg.Achieved()};
}

}  // namespace korvane
