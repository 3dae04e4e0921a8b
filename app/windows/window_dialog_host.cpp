#include "app/windows/window_dialog_host.h"

namespace korvane {

void WindowDialogHost::Show(const std::string& text, UINT icon) {
    MessageBoxA(m_dialog, text.c_str(), m_caption.c_str(), MB_OK | icon);
}

void WindowDialogHost::ShowMessage(const std::string& text) {
    if (IsFailureMessage(text)) m_failureShown = true;
    // A box that asks for no icon shows the warning icon.
    Show(text, MB_ICONEXCLAMATION);
}

void WindowDialogHost::ShowHint(const std::string& text) { Show(text, MB_ICONINFORMATION); }

void WindowDialogHost::ShowOutcome(const std::string& text, bool succeeded) {
    if (!succeeded) m_failureShown = true;
    Show(text, succeeded ? MB_ICONINFORMATION : MB_ICONEXCLAMATION);
}

void WindowDialogHost::OnTextChanged(int id, const std::string& text) {
    SetDlgItemTextA(m_dialog, id, text.c_str());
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
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string name(path, length < MAX_PATH ? length : 0);
    name = name.substr(name.find_last_of("\\/") + 1);
    const auto dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name.empty() ? "korvane" : name;
}

}  // namespace korvane
