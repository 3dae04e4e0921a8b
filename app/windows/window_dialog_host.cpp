#include "app/windows/window_dialog_host.h"

#include "platform/windows/wide_text.h"

namespace korvane {

void WindowDialogHost::ShowMessage(const std::string& text) {
    // Modal and OK only, with the warning icon: the system's boxes ask for
    // no icon, and its dialog framework gives such a box that one.
    m_showBox(m_dialog, windows::Wide(text).c_str(), windows::Wide(m_caption).c_str(), MB_OK | MB_ICONEXCLAMATION);
}

void WindowDialogHost::ShowHint(const std::string&) { m_hintWithheld = true; }

void WindowDialogHost::ShowOwnFailure(const std::string&) { m_ownFailureWithheld = true; }

// The update's closing line is the console's; the runner reports an update
// that did not complete, which fails the run as a box would.
void WindowDialogHost::ShowOutcome(const std::string&, bool) {}

void WindowDialogHost::OnTextChanged(int id, const std::string& text) {
    SetDlgItemTextW(m_dialog, id, windows::Wide(text).c_str());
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
