// The command-line front end of the main dialog: status texts go to
// standard output, message boxes to standard error.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/console/message_repeats.h"
#include "app/console/terminal_view.h"
#include "app/dialog/dialog_host.h"
#include "core/command_progress.h"

namespace korvane {

// Into a pipe or a file every status text is a line of its own, as set.
//
// On a terminal, a command given its plan (update, verify) shows one line,
// redrawn in place and never wider than the terminal: the percentage of
// the whole command, a bar, its stage and the last status text. Messages
// are printed above it, the closing line below; the status control's
// diagnostics (an answer's bytes, each sector erased) only show on that
// line as they pass. With every text asked for (-v), or without a plan,
// each status text is a line, labelled with its stage, and only progress
// redraws one line.
//
// A message repeated in a row (a failure the procedure meets at every
// block) is printed once, and how many more times it came is said once the
// run shows anything else.
class ConsoleDialogHost final : public DialogControls {
public:
    ConsoleDialogHost(std::ostream& out, std::ostream& err, TerminalView terminal = {}, bool everyText = false);
    ~ConsoleDialogHost() override;

    // The command's plan: its pieces of work and their stages.
    void Plan(std::vector<std::vector<PhaseWork>> pieces) { m_progress = CommandProgress(std::move(pieces)); }
    // Asked at every redraw and message: whether an interruption is being
    // held off, which is said once, above the progress.
    void WatchInterruptions(std::function<bool()> held) { m_interruptionHeld = std::move(held); }

    void ShowProgress(const std::string& text, int done, int total) override;
    void BeginPhase(Phase phase) override;
    void PlanPhases(std::span<const PhaseWork> rest) override { m_progress.PlanPhases(rest); }
    void AdvancePhase(int done, int total) override;
    void ShowMessage(const std::string& text) override;
    void ShowHint(const std::string& text) override;
    // On standard output, as the run's result.
    void ShowOutcome(const std::string& text, bool succeeded) override;
    // The closing lines shown, in order.
    const std::vector<std::string>& Outcomes() const { return m_outcomes; }
    // The percentage the whole command reached, where it was planned.
    int Percent() const { return m_progress.Percent(); }

protected:
    void OnTextChanged(int id, const std::string& text) override;

private:
    // One line for the whole command, on a terminal.
    bool OneLineForTheCommand() const { return m_terminal.redraws && !m_everyText && m_progress.Planned(); }
    void Redraw();
    // Takes the redrawn line off the screen, or leaves it and goes below.
    void ClearLine();
    void EndLine();
    // A line on standard error, above the redrawn line.
    void PrintMessage(const std::string& text);
    // The text with the stage it belongs to, on a terminal.
    std::string Labelled(const std::string& text) const;
    // Says how many times the last message came again, if it did, and
    // forgets it: the run has moved on.
    void EndRepeats();
    void SayInterruption();

    std::ostream& m_out;
    std::ostream& m_err;
    TerminalView m_terminal;
    bool m_everyText;
    CommandProgress m_progress;
    std::function<bool()> m_interruptionHeld;
    bool m_interruptionSaid = false;
    bool m_lineShown = false;  // the cursor stands at the end of a redrawn line
    bool m_lineFinal = false;  // the command's line is drawn for the last time
    struct Count {
        int done;
        int total;
    };
    std::optional<Count> m_drawing;  // the count of the status text being set, while it is
    std::optional<Phase> m_phase;    // the stage under way, for the labels
    std::string m_status;            // the last status text, for the command's line
    MessageRepeats m_repeats;
    std::vector<std::string> m_outcomes;
};

// The words of the held interruption's notice.
extern const char* const kInterruptionHeldText;

}  // namespace korvane
