#include "app/console_dialog_host.h"

#include "app/control_ids.h"

namespace korvane {

namespace {
// The one message box that reports success.
constexpr const char* kReadSucceeded = "HidD_GetFeature OK";
}  // namespace

std::string WithUnixLineEnds(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        result += text[i];
    }
    return result;
}

void ConsoleDialogHost::ShowMessage(const std::string& text) {
    if (text != kReadSucceeded) m_failureShown = true;
    m_err << "korvane: " << WithUnixLineEnds(text) << '\n' << std::flush;
}

void ConsoleDialogHost::ShowHint(const std::string& text) { m_err << "korvane: " << text << '\n' << std::flush; }

void ConsoleDialogHost::OnTextChanged(int id, const std::string& text) {
    if (id != IDC_STATUS_TEXT || text.empty()) return;
    m_out << WithUnixLineEnds(text) << '\n' << std::flush;
}

}  // namespace korvane
