#include "app/windows/window_dialog_host.h"

#include <commctrl.h>

#include <algorithm>
#include <cctype>

#include "platform/windows/wide_text.h"

namespace korvane {

void WindowDialogHost::ShowMessage(const std::string& text) {
    // Modal and OK only, with the warning icon: the system's boxes ask for
    // no icon, and its dialog framework gives such a box that one.
    m_showBox(m_dialog, windows::Wide(text).c_str(), windows::Wide(m_caption).c_str(), MB_OK | MB_ICONEXCLAMATION);
}

void WindowDialogHost::ShowHint(const std::string&) { m_hintWithheld = true; }

void WindowDialogHost::ShowOwnFailure(const std::string&) { m_ownFailureWithheld = true; }

void WindowDialogHost::ShowCommandProgress() {
    const int percent = m_progress.Percent();
    if (m_watching.bar != nullptr) {
        SendMessageW(m_watching.bar, PBM_SETRANGE32, 0, 100);
        SendMessageW(m_watching.bar, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
    }
    if (m_watching.stage == nullptr) return;
    std::string words;
    if (const std::optional<Phase> phase = m_progress.CurrentPhase()) {
        words = PhaseName(*phase);
        words[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(words[0])));
        words += ": ";
    }
    words += std::to_string(percent) + "%";
    SetWindowTextW(m_watching.stage, windows::Wide(words).c_str());
}

void WindowDialogHost::ShowProgress(const std::string& text, int done, int total) {
    m_progress.Advance(done, total);
    if (m_watched) ShowCommandProgress();
    DialogControls::ShowProgress(text, done, total);
}

void WindowDialogHost::BeginPhase(Phase phase) {
    m_progress.BeginPhase(phase);
    if (m_watched) ShowCommandProgress();
}

void WindowDialogHost::AdvancePhase(int done, int total) {
    m_progress.Advance(done, total);
    if (m_watched) ShowCommandProgress();
}

// Unwatched, the closing line is the console's alone: the runner reports a
// command that did not succeed, which fails the run as a box would.
void WindowDialogHost::ShowOutcome(const std::string& text, bool succeeded) {
    if (!m_watched) return;
    m_progress.EndPiece(succeeded);
    ShowCommandProgress();
    m_showBox(m_dialog, windows::Wide(text).c_str(), windows::Wide(m_caption).c_str(),
              MB_OK | (succeeded ? MB_ICONINFORMATION : MB_ICONWARNING));
}

// Only a control that is shown is given its text; a hidden one's is kept
// above. verify's dump in the report box grows with every block, and an
// edit control lays its whole text out again each time it is given it.
void WindowDialogHost::OnTextChanged(int id, const std::string& text) {
    const HWND control = GetDlgItem(m_dialog, id);
    if (control != nullptr && IsWindowVisible(control)) SetWindowTextW(control, windows::Wide(text).c_str());
}

void WindowDialogHost::InsertListItem(int id, int position, const std::string& text) {
    DialogControls::InsertListItem(id, position, text);
    SendDlgItemMessageA(m_dialog, id, CB_INSERTSTRING, static_cast<WPARAM>(position),
                        reinterpret_cast<LPARAM>(text.c_str()));
}

void WindowDialogHost::SetListSelection(int id, int index) {
    DialogControls::SetListSelection(id, index);
    SendDlgItemMessageA(m_dialog, id, CB_SETCURSEL, static_cast<WPARAM>(GetListSelection(id)), 0);
}

void WindowDialogHost::EnableItem(int id, bool enabled) {
    DialogControls::EnableItem(id, enabled);
    EnableWindow(GetDlgItem(m_dialog, id), enabled ? TRUE : FALSE);
}

void WindowDialogHost::EndDialog(int result) {
    DialogControls::EndDialog(result);
    ::EndDialog(m_dialog, result);
}

std::string ProgramTitle() {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::string name = windows::Utf8(std::wstring_view(path, length < MAX_PATH ? length : 0));
    name = name.substr(name.find_last_of("\\/") + 1);
    const auto dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name.empty() ? "korvane" : name;
}

}  // namespace korvane
