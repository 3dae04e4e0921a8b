// The command-line front end of the main dialog: status texts go to
// standard output as they are set, message boxes to standard error.
#pragma once

#include <ostream>
#include <string>

#include "app/dialog_host.h"

namespace korvane {

class ConsoleDialogHost final : public DialogControls {
public:
    ConsoleDialogHost(std::ostream& out, std::ostream& err) : m_out(out), m_err(err) {}

    void ShowMessage(const std::string& text) override;
    void ShowHint(const std::string& text) override;

    // Whether a message box other than a successful read was shown.
    bool FailureShown() const { return m_failureShown; }

protected:
    void OnTextChanged(int id, const std::string& text) override;

private:
    std::ostream& m_out;
    std::ostream& m_err;
    bool m_failureShown = false;
};

// The dialog's CR LF line ends as the terminal's.
std::string WithUnixLineEnds(const std::string& text);

}  // namespace korvane
