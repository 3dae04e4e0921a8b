/*
 * Maps each command to the steps RunSteps will take, and carries out the verify that follows an
 * update. That verify is no step: VerifyAfterUpdate is called once the steps are over, decides
 * whether a verify is due, and then waits for the device, finds it again and calls the verify
 * handler directly.
 */
#include "app/run/command_steps.h"

#include <optional>
#include <string>

#include "flash/flash_timing.h"
#include "hid/discovery/discovery.h"
#include "platform/deferred_signals.h"

namespace korvane {

namespace {

// update --verify: once the restarted device has enumerated again, the
// verify of `korvane verify`; the update's dialog has ended, its handlers
// are called directly. True when every block verified.
bool VerifyAfterRestart(CKorvaneDlg& dlg, DialogHost& dialog) {
    CommandContext& c = dlg.Commands();
    dialog.BeginPhase(Phase::AwaitingDevice);
    if (!AwaitRestartedDevice(dlg)) {
        // Tries times milliseconds, over 1000, gives seconds: 20 tries of 500 ms would read as 10
        // s.
        dialog.ShowMessage("the device did not come back within " +
                           std::to_string(kComeBackTries * kComeBackPollMs / 1000) +
                           " s of its restart, so it was not verified; run korvane verify once it is back");
        return false;
    }
    dlg.FindDeviceAgain();
    // Verify compares with the decoded images, so this must come before the handler.
    c.images.Decode();
    dlg.OnBnClickedVerify();
    dlg.CloseDevice();
    // No recorded result counts as not verified.
    return dlg.Achieved().value_or(false);
}

ButtonPress Button(const char* name) { return ButtonPress{name, std::nullopt, std::nullopt}; }

}  // namespace

bool AwaitRestartedDevice(CKorvaneDlg& dlg) {
    CommandContext& c = dlg.Commands();
    // Gives up after kComeBackTries looks; c.device keeps the wait to the device the run selected.
    return AwaitDigitizer(c.bus, c.clock, kComeBackTries, kComeBackPollMs, c.device);
}

std::vector<RunStep> StepsOf(const CommandLine& line) {
    switch (line.command) {
        case CliCommand::PlainStart: return StartUpSteps();
        case CliCommand::Info: return {ButtonStep(Button("get-hid"))};
        case CliCommand::VersionCheck: return {ButtonStep(Button("version"))};
        case CliCommand::Verify: {
            // The images verify compares with; only the update decodes them itself.
            const RunStep decode = {{}, [](CKorvaneDlg& dlg) { dlg.Commands().images.Decode(); }};
            return {ButtonStep(Button("get-hid")), decode, ButtonStep(Button("verify"))};
        }
        case CliCommand::Update: return {ButtonStep(Button("fw-update"))};
        case CliCommand::Press: {
            std::vector<RunStep> steps;
            for (const ButtonPress& press : line.buttons) steps.push_back(ButtonStep(press));
            return steps;
        }
        // With no steps, DrivesDevice is false, so such a command claims nothing on that account.
        default: return {};
    }
}

bool VerifyAfterUpdate(CKorvaneDlg& dlg, DialogHost& dialog, bool achieved) {
    // Only an achieved update is stopped here; after a failed one the hints below give the reason,
    // interrupted or not.
    if (const std::optional<int> interruption = HeldInterruption(); interruption && achieved) {
        dialog.ShowHint("not verifying: stopping for " + InterruptionName(*interruption) +
                        " now that the update has finished");
        return false;
    }
    if (achieved) return VerifyAfterRestart(dlg, dialog);
    // Reached only when the update missed its aim. A Complete or NothingToDo result without a
    // restart means just the restart request failed; any other result, or no update on record,
    // gets the general hint.
    if (const auto& update = dlg.LastUpdate();
        update && !update->restarted &&
        (update->result == UpdateOutcome::Result::Complete || update->result == UpdateOutcome::Result::NothingToDo)) {
        dialog.ShowHint("not verifying: the device did not take the restart request");
    } else {
        dialog.ShowHint("not verifying: the update did not complete");
    }
    return false;
}

}  // namespace korvane
