// The windowed front end's host of the main dialog: the controls' state is
// kept as DialogControls keeps it and mirrored onto the real dialog's
// controls. It shows the system's message boxes and nothing of Korvane's
// own: those are noted here and become the program's exit status, beside
// the failures the runner reports. A run the user watches (update, verify)
// shows its progress on a bar and its closing line in a box as well.
#pragma once

#include <windows.h>

#include <string>

#include "app/dialog/dialog_host.h"

namespace korvane {

class WindowDialogHost final : public DialogControls {
public:
    using MessageBoxFunction = int(WINAPI*)(HWND, LPCWSTR, LPCWSTR, UINT);

    // caption: the message boxes' caption, the program's title. showBox
    // shows them: the platform's MessageBoxW, or a test's stand-in.
    WindowDialogHost(HWND dialog, std::string caption, MessageBoxFunction showBox = ::MessageBoxW)
        : m_dialog(dialog), m_caption(std::move(caption)), m_showBox(showBox) {}

    // The run is one the user watches: progress moves progressBar as well
    // as the status text, and the closing line is a box of its own, the
    // information icon on success, the warning icon otherwise. A plain
    // start, which an installer runs unseen, shows neither.
    void ShowRunWith(HWND progressBar) {
        m_watched = true;
        m_progressBar = progressBar;
    }

    void ShowProgress(const std::string& text, int done, int total) override;
    void ShowMessage(const std::string& text) override;
    void ShowHint(const std::string& text) override;
    void ShowOwnFailure(const std::string& text) override;
    void ShowOutcome(const std::string& text, bool succeeded) override;
    void InsertListItem(int id, int position, const std::string& text) override;
    void SetListSelection(int id, int index) override;
    void EnableItem(int id, bool enabled) override;
    void EndDialog(int result) override;

    // Whether a failure of Korvane's own was withheld (a result file it
    // could not write).
    bool OwnFailureWithheld() const { return m_ownFailureWithheld; }
    // Whether advice was withheld: discovery's, on interfaces that refused
    // to open.
    bool HintWithheld() const { return m_hintWithheld; }

protected:
    void OnTextChanged(int id, const std::string& text) override;

private:
    HWND m_dialog;
    std::string m_caption;
    MessageBoxFunction m_showBox;
    bool m_watched = false;
    HWND m_progressBar = nullptr;
    bool m_ownFailureWithheld = false;
    bool m_hintWithheld = false;
};

// The program's title, as the platform's dialog framework takes it: the
// executable's file name without its extension.
std::string ProgramTitle();

}  // namespace korvane
