// The windowed front end's host of the main dialog: the controls' state is
// kept as DialogControls keeps it and mirrored onto the real dialog's
// controls. It shows the system's message boxes and nothing of Korvane's
// own: those are noted here and become the program's exit status, beside
// the failures the runner reports. A run the user watches (update, verify)
// shows its progress on a bar and its closing line in a box as well.
#pragma once

#include <windows.h>

#include <span>
#include <string>
#include <vector>

#include "app/dialog/dialog_host.h"
#include "core/command_progress.h"

namespace korvane {

class WindowDialogHost final : public DialogControls {
public:
    using MessageBoxFunction = int(WINAPI*)(HWND, LPCWSTR, LPCWSTR, UINT);

    // caption: the message boxes' caption, the program's title. showBox
    // shows them: the platform's MessageBoxW, or a test's stand-in.
    WindowDialogHost(HWND dialog, std::string caption, MessageBoxFunction showBox = ::MessageBoxW)
        : m_dialog(dialog), m_caption(std::move(caption)), m_showBox(showBox) {}

    // The run is one the user watches: the command's progress, one
    // percentage for the whole of it weighed by its plan, moves `bar` from
    // empty to full and is said in words with its stage in `stage` ("Writing
    // the firmware: 45%"), beside the status text; the closing line is a box
    // of its own, the information icon on success, the warning icon
    // otherwise. A plain start, which an installer runs unseen, shows none.
    struct Watching {
        HWND bar = nullptr;
        HWND stage = nullptr;
    };
    void ShowRunWith(Watching controls, std::vector<std::vector<PhaseWork>> plan = {}) {
        m_watched = true;
        m_watching = controls;
        m_progress = CommandProgress(std::move(plan));
        ShowCommandProgress();
    }
    // The percentage the whole command reached.
    int Percent() const { return m_progress.Percent(); }

    void ShowProgress(const std::string& text, int done, int total) override;
    void BeginPhase(Phase phase) override;
    void PlanPhases(std::span<const PhaseWork> rest) override { m_progress.PlanPhases(rest); }
    void AdvancePhase(int done, int total) override;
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
    // The bar and the words, from the command's progress.
    void ShowCommandProgress();

    HWND m_dialog;
    std::string m_caption;
    MessageBoxFunction m_showBox;
    bool m_watched = false;
    Watching m_watching;
    CommandProgress m_progress;
    bool m_ownFailureWithheld = false;
    bool m_hintWithheld = false;
};

// The program's title, as the platform's dialog framework takes it: the
// executable's file name without its extension.
std::string ProgramTitle();

}  // namespace korvane
