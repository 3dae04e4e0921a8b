/*
 * Turns a parsed command line into a list of steps and runs them on the main dialog in order.
 * StepsOf picks the steps, ButtonStep pairs a click with the policy its table entry declares, and
 * DrivesDevice reads those policies without running anything. RunSteps applies the other policy
 * flags around each step and reports how the dialog ended.
 */
#include "app/command_runner.h"

#include <algorithm>
#include <optional>

#include "core/control_ids.h"
#include "platform/deferred_signals.h"

namespace korvane {

// The step keeps a reference to the table entry but its own copy of press, so it can outlive the
// command line, not the table. The name must be in the table, as the lookup is dereferenced at
// once.
RunStep ButtonStep(const ButtonPress& press) {
    const CKorvaneDlg::Command& command = *CKorvaneDlg::FindCommand(press.name);
    return {command.policy, [&command, press](CKorvaneDlg& dlg) {
                if (press.reportId) dlg.Host().SetListSelection(IDC_REPORT_ID_LIST, *press.reportId);
                if (press.reportLength) dlg.Host().SetListSelection(IDC_REPORT_LENGTH_LIST, *press.reportLength);
                dlg.Click(command);
            }};
}

bool DrivesDevice(std::span<const RunStep> steps) {
    return std::any_of(steps.begin(), steps.end(), [](const RunStep& step) { return step.policy.drivesDevice; });
}

namespace {

ButtonPress Button(const char* name) { return ButtonPress{name, std::nullopt, std::nullopt}; }

}  // namespace

std::vector<RunStep> StartUpSteps() { return {ButtonStep(Button("get-fw-version"))}; }

std::vector<RunStep> StepsOf(const CommandLine& line) {
    switch (line.command) {
        case CliCommand::PlainStart:
            return StartUpSteps();
        case CliCommand::Info:
            return {ButtonStep(Button("get-hid"))};
        case CliCommand::VersionCheck:
            return {ButtonStep(Button("version"))};
        case CliCommand::Verify: {
            // The images verify compares with; only the update decodes them itself.
            const RunStep decode = {{}, [](CKorvaneDlg& dlg) { dlg.Commands().images.Decode(); }};
            // The decode has to come before the verify click, which compares with its images.
            return {ButtonStep(Button("get-hid")), decode, ButtonStep(Button("verify"))};
        }
        case CliCommand::Update:
            return {ButtonStep(Button("fw-update"))};
        case CliCommand::Press: {
            std::vector<RunStep> steps;
            for (const ButtonPress& press : line.buttons) steps.push_back(ButtonStep(press));
            return steps;
        }
        // No steps: DrivesDevice then answers false.
        default:
            return {};
    }
}

RunOutcome RunSteps(CKorvaneDlg& dlg, std::span<const RunStep> steps) {
    dlg.PrepareControls();
    for (const RunStep& step : steps) {
        {
            std::optional<DeferredSignals> deferred;
            // A flash write is finished before a stop signal is acted on.
            if (step.policy.writesFlash) deferred.emplace();
            // Deferral ends with this block, before the device is closed.
            step.run(dlg);
        }
        if (step.policy.closesDevice) dlg.CloseDevice();
        if (step.policy.endsRun || dlg.Host().HasEnded()) break;
    }
    // May follow a close made by the last step's policy.
    dlg.CloseDevice();
    return {.failureShown = dlg.FailureShown(), .achieved = dlg.Achieved()};
}

}  // namespace korvane
