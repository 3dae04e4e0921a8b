/*
 * Shows one dialog's run on the console in one of three ways: a single redrawn line for a planned
 * command, a redrawn line for progress only, or plain lines. OneLineForTheCommand makes the main
 * choice, and m_lineShown records whether the cursor stands at the end of a redrawn line. Anything
 * else printed must first go through ClearLine or EndLine, or it would run on from that line. Once
 * m_lineFinal is set, the command's line is not drawn again.
 */
#include "app/console/console_dialog_host.h"

#include "app/console/progress_line.h"
#include "core/control_ids.h"

namespace korvane {

const char* const kInterruptionHeldText =
    "signal received: finishing the update first, so that the device is not left half-written";

ConsoleDialogHost::ConsoleDialogHost(std::ostream& out, std::ostream& err, TerminalView terminal, bool everyText)
    : m_out(out), m_err(err), m_terminal(std::move(terminal)), m_everyText(everyText) {}

ConsoleDialogHost::~ConsoleDialogHost() {
    // Repeats first: their notice may redraw the command's line, which EndLine then finishes with
    // a newline.
    EndRepeats();
    EndLine();
}

std::string ConsoleDialogHost::Labelled(const std::string& text) const {
    if (!m_terminal.redraws || !m_phase) return text;
    return std::string("[") + PhaseName(*m_phase) + "] " + text;
}

// The percentage comes from the plan if there is one, otherwise from the count being shown,
// otherwise it is left out.
void ConsoleDialogHost::Redraw() {
    SayInterruption();
    ProgressLineParts parts;
    parts.status = OneLine(m_status);
    if (OneLineForTheCommand()) {
        parts.percent = m_progress.Percent();
        parts.phase = m_progress.CurrentPhase();
    } else if (m_progress.Planned()) {
        parts.percent = m_progress.Percent();
        parts.phase = m_phase;
    } else if (m_drawing) {
        // A count of its own, where the command has no plan.
        parts.percent = m_drawing->total > 0 ? m_drawing->done * 100 / m_drawing->total : 0;
        // Integer division rounds down: 3 of 8 gives 37. A total of zero counts as 0 percent.
        parts.phase = m_phase;
    }
    // Back to the line's start, clear it, draw.
    m_out << "\r\033[K" << ProgressLine(parts, m_terminal.Columns()) << std::flush;
    m_lineShown = true;
}

// The command's line is wiped, to be drawn again below; a stage's line, or a final one, is kept by
// moving under it.
void ConsoleDialogHost::ClearLine() {
    if (!m_lineShown) return;
    if (OneLineForTheCommand() && !m_lineFinal) {
        m_out << "\r\033[K" << std::flush;
        m_lineShown = false;
        return;
    }
    EndLine();
}

void ConsoleDialogHost::EndLine() {
    if (!m_lineShown) return;
    m_out << '\n' << std::flush;
    m_lineShown = false;
}

void ConsoleDialogHost::EndRepeats() {
    if (const std::optional<std::string> repeats = m_repeats.End()) PrintMessage(*repeats);
}

void ConsoleDialogHost::PrintMessage(const std::string& text) {
    // Worked out before ClearLine, which resets m_lineShown.
    const bool redraw = m_lineShown && OneLineForTheCommand() && !m_lineFinal;
    ClearLine();
    m_err << "korvane: " << text << '\n' << std::flush;
    if (redraw) Redraw();
}

void ConsoleDialogHost::SayInterruption() {
    if (m_interruptionSaid || !m_interruptionHeld || !m_interruptionHeld()) return;
    // Set before PrintMessage, which can call Redraw and so come back here; the flag stops the
    // recursion.
    m_interruptionSaid = true;
    PrintMessage(kInterruptionHeldText);
}

void ConsoleDialogHost::ShowMessage(const std::string& text) {
    SayInterruption();
    if (m_repeats.Again(text)) return;
    EndRepeats();
    PrintMessage(WithUnixLineEnds(text));
    m_repeats.Shown(text);
}

void ConsoleDialogHost::ShowHint(const std::string& text) {
    SayInterruption();
    EndRepeats();
    PrintMessage(text);
}

void ConsoleDialogHost::ShowProgress(const std::string& text, int done, int total) {
    // Advanced before the text is set, because setting it redraws the line with the new
    // percentage.
    m_progress.Advance(done, total);
    m_drawing = Count{done, total};
    SetItemText(IDC_STATUS_TEXT, text);
    m_drawing.reset();
}

void ConsoleDialogHost::BeginPhase(Phase phase) {
    SayInterruption();
    m_progress.BeginPhase(phase);
    m_phase = phase;
    if (OneLineForTheCommand()) {
        if (!m_lineFinal) Redraw();
        return;
    }
    // A stage's last progress stays on the screen.
    EndLine();
}

void ConsoleDialogHost::AdvancePhase(int done, int total) {
    m_progress.Advance(done, total);
    if (OneLineForTheCommand() && !m_lineFinal) Redraw();
}

void ConsoleDialogHost::ShowOutcome(const std::string& text, bool succeeded) {
    m_outcomes.push_back(text);
    SayInterruption();
    EndRepeats();
    m_progress.EndPiece(succeeded);
    if (OneLineForTheCommand() && !m_lineFinal) {
        m_phase.reset();
        // The line shows where the command ended; it stays above the
        // closing line where the command ends here, and goes on below it
        // where more work follows.
        m_status.clear();
        Redraw();
        // Success below 100 percent means planned work remains: the closing line takes the place
        // of the progress line, which is drawn again beneath it. A failure, or 100 percent, makes
        // the line final.
        if (succeeded && m_progress.Percent() < 100) {
            ClearLine();
            m_out << text << '\n' << std::flush;
            Redraw();
            return;
        }
        EndLine();
        m_lineFinal = true;
        m_out << text << '\n' << std::flush;
        return;
    }
    // The stage's progress line shows where the command ended.
    if (m_lineShown && m_progress.Planned()) Redraw();
    // Reset only after the redraw above, which still names the stage.
    m_phase.reset();
    EndLine();
    m_out << text << '\n' << std::flush;
}

void ConsoleDialogHost::OnTextChanged(int id, const std::string& text) {
    if (id != IDC_STATUS_TEXT || text.empty()) return;
    SayInterruption();
    if (OneLineForTheCommand()) {
        // Kept even when the line is final, though no longer drawn.
        m_status = text;
        if (!m_lineFinal) Redraw();
        return;
    }
    EndRepeats();
    // Only a text set through ShowProgress has a count here; other texts get a line of their own.
    if (m_terminal.redraws && m_drawing) {
        m_status = text;
        Redraw();
        return;
    }
    EndLine();
    m_out << Labelled(WithUnixLineEnds(text)) << '\n' << std::flush;
}

}  // namespace korvane
