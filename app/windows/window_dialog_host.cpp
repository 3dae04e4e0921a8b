#include "app/windows/window_dialog_host.h"

#include <commctrl.h>

#include <algorithm>

#include "platform/windows/wide_text.h"

namespace korvane {

void WindowDialogHost::ShowMessage(const std::string& text) {
    // Modal and OK only, with the warning icon: the system's boxes ask for
    // no icon, and its dialog framework gives such a box that one.
    m_showBox(m_dialog, windows::Wide(text).c_str(), windows::Wide(m_caption).c_str(), MB_OK | MB_ICONEXCLAMATION);
}

void WindowDialogHost::ShowHint(const std::string&) { m_hintWithheld = true; }

void WindowDialogHost::ShowOwnFailure(const std::string&) { m_ownFailureWithheld = true; }

void WindowDialogHost::ShowProgress(const std::string& text, int done, int total) {
    if (m_progressBar != nullptr) {
        // The bar clamps the position to its range; an empty range is none.
        SendMessageW(m_progressBar, PBM_SETRANGE32, 0, std::max(total, 1));
        SendMessageW(m_progressBar, PBM_SETPOS, static_cast<WPARAM>(done), 0);
    }
    DialogControls::ShowProgress(text, done, total);
}

// Unwatched, the closing line is the console's alone: the runner reports a
// command that did not succeed, which fails the run as a box would.
void WindowDialogHost::ShowOutcome(const std::string& text, bool succeeded) {
    if (!m_watched) return;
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
