// The windowed front end's host of the main dialog: the controls' state is
// kept as DialogControls keeps it and mirrored onto the real dialog's
// controls; message boxes are the platform's modal ones.
#pragma once

#include <windows.h>

#include <string>

#include "app/dialog_host.h"

namespace korvane {

class WindowDialogHost final : public DialogControls {
public:
    // caption: the message boxes' caption, the program's title.
    WindowDialogHost(HWND dialog, std::string caption) : m_dialog(dialog), m_caption(std::move(caption)) {}

    void ShowMessage(const std::string& text) override;
    void ShowHint(const std::string& text) override;
    void ShowOutcome(const std::string& text, bool succeeded) override;
    void InsertListItem(int id, int position, const std::string& text) override;
    void SetListSelection(int id, int index) override;
    void EnableItem(int id, bool enabled) override;
    void EndDialog(int result) override;

    // Whether a message box other than a successful read was shown.
    bool FailureShown() const { return m_failureShown; }

protected:
    void OnTextChanged(int id, const std::string& text) override;

private:
    void Show(const std::string& text, UINT icon);

    HWND m_dialog;
    std::string m_caption;
    bool m_failureShown = false;
};

// The program's title, as the platform's dialog framework takes it: the
// executable's file name without its extension.
std::string ProgramTitle();

}  // namespace korvane
