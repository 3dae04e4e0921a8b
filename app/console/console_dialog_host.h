// The command-line front end of the main dialog: status texts go to
// standard output as they are set, message boxes to standard error.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/dialog/dialog_host.h"
#include "app/console/message_repeats.h"

namespace korvane {

// On a terminal, progress redraws one line: its text, a bar and a
// percentage drawn from its count; while a stage of the command lasts,
// its status texts are labelled with it, as in "[erasing the flash]
// Erase Sector 3 ". Elsewhere every text is a line of its own, as set. A message repeated
// in a row (a failure the procedure meets at every block) is printed once,
// and how many more times it came is said once the run shows anything else.
class ConsoleDialogHost final : public DialogControls {
public:
    ConsoleDialogHost(std::ostream& out, std::ostream& err, bool terminal = false)
        : m_out(out), m_err(err), m_terminal(terminal) {}
    ~ConsoleDialogHost() override {
        EndRepeats();
        EndProgressLine();
    }

    void ShowProgress(const std::string& text, int done, int total) override;
    // A stage's last progress stays on the screen.
    void BeginPhase(Phase phase) override {
        EndProgressLine();
        m_phase = phase;
    }
    void ShowMessage(const std::string& text) override;
    void ShowHint(const std::string& text) override;
    // On standard output, as the run's result.
    void ShowOutcome(const std::string& text, bool succeeded) override;
    // The closing lines shown, in order.
    const std::vector<std::string>& Outcomes() const { return m_outcomes; }

protected:
    void OnTextChanged(int id, const std::string& text) override;

private:
    void EndProgressLine();
    // The text with the stage it belongs to, on a terminal.
    std::string Labelled(const std::string& text) const;
    // Says how many times the last message came again, if it did, and
    // forgets it: the run has moved on.
    void EndRepeats();

    std::ostream& m_out;
    std::ostream& m_err;
    bool m_terminal;
    bool m_progressShown = false;  // the cursor stands at the end of a progress bar
    struct Count {
        int done;
        int total;
    };
    std::optional<Count> m_drawing;  // the count of the status text being set, while it is
    std::optional<Phase> m_phase;    // the stage of the command under way
    MessageRepeats m_repeats;
    std::vector<std::string> m_outcomes;
};

// "text [#####.....]  45%": the progress text as shown, a bar of a fixed
// width filled to done of total, and the share done.
std::string ProgressBar(const std::string& text, int done, int total, int width = 30);

// The stage as a terminal names it: "writing the firmware".
const char* PhaseName(Phase phase);

// The dialog's CR LF line ends as the terminal's.
std::string WithUnixLineEnds(const std::string& text);

}  // namespace korvane
