// The command-line front end of the main dialog: status texts go to
// standard output as they are set, message boxes to standard error.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "app/dialog_host.h"

namespace korvane {

// On a terminal, progress texts ("... %d / %d ") redraw one line as a
// progress bar; elsewhere every text is a line of its own.
class ConsoleDialogHost final : public DialogControls {
public:
    ConsoleDialogHost(std::ostream& out, std::ostream& err, bool terminal = false)
        : m_out(out), m_err(err), m_terminal(terminal) {}
    ~ConsoleDialogHost() override { EndProgressLine(); }

    void ShowMessage(const std::string& text) override;
    void ShowHint(const std::string& text) override;
    // On standard output, as the run's result.
    void ShowOutcome(const std::string& text, bool succeeded) override;

    // Whether a message box other than a successful read, or an outcome
    // that did not succeed, was shown.
    bool FailureShown() const { return m_failureShown; }

protected:
    void OnTextChanged(int id, const std::string& text) override;

private:
    void EndProgressLine();

    std::ostream& m_out;
    std::ostream& m_err;
    bool m_terminal;
    bool m_progressShown = false;  // the cursor stands at the end of a progress bar
    bool m_failureShown = false;
};

// A progress text split into its words and its two numbers.
struct Progress {
    std::string label;
    int done = 0;
    int total = 0;
};
std::optional<Progress> ParseProgress(const std::string& text);

// "label [#####.....] done / total" in a fixed width.
std::string ProgressBar(const Progress& progress);

// The dialog's CR LF line ends as the terminal's.
std::string WithUnixLineEnds(const std::string& text);

}  // namespace korvane
