/*
 * Sends status texts and outcomes to one stream, and messages and hints to another. On a terminal,
 * a status text that ParseProgress accepts is drawn as a bar on a line left open for the next
 * redraw. Whatever else is shown calls EndProgressLine first, so that it starts on a line of its
 * own.
 */
#include "app/console_dialog_host.h"

#include <algorithm>

#include "core/control_ids.h"

namespace korvane {

std::string WithUnixLineEnds(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a CR directly before an LF is dropped; a lone CR stays.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        result += text[i];
    }
    return result;
}

// Works backwards from the last " / ". In "Update 344 / 770 " the total is what lies between it
// and the final space, the done count is the run of digits before it, and the label is the rest,
// "Update " with its space. A text that does not fit this shape gives nullopt and is shown as an
// ordinary line.
std::optional<Progress> ParseProgress(const std::string& text) {
    // "<label><done> / <total> ", the label possibly empty.
    if (text.size() < 6 || text.back() != ' ') return std::nullopt;
    const auto slash = text.rfind(" / ");
    if (slash == std::string::npos) return std::nullopt;
    auto digits = [](const std::string& s) {
        // At most eight digits, so that std::stoi cannot overflow an int and throw.
        return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos && s.size() < 9;
    };
    const std::string total = text.substr(slash + 3, text.size() - slash - 4);
    const auto labelEnd = text.find_last_not_of("0123456789", slash - 1);
    const size_t doneStart = labelEnd == std::string::npos ? 0 : labelEnd + 1;
    const std::string done = text.substr(doneStart, slash - doneStart);
    // The done count must start the text or follow a space, so "v12 / 20 " is no progress text.
    if (!digits(done) || !digits(total) || (doneStart > 0 && text[doneStart - 1] != ' ')) return std::nullopt;
    return Progress{text.substr(0, doneStart), std::stoi(done), std::stoi(total)};
}

std::string ProgressBar(const Progress& p) {
    constexpr int kWidth = 30;
    // Whole cells, rounded down: 344 of 770 fills 344 * 30 / 770 = 13 and leaves 17 dots. A total
    // of 0 gives an empty bar instead of a division by zero.
    const int filled = p.total > 0 ? std::clamp(p.done * kWidth / p.total, 0, kWidth) : 0;
    return p.label + "[" + std::string(static_cast<size_t>(filled), '#') +
           std::string(static_cast<size_t>(kWidth - filled), '.') + "] " + std::to_string(p.done) + " / " +
           std::to_string(p.total);
}

void ConsoleDialogHost::EndProgressLine() {
    if (!m_progressShown) return;
    m_out << '\n' << std::flush;
    m_progressShown = false;
}

void ConsoleDialogHost::ShowMessage(const std::string& text) {
    EndProgressLine();
    if (IsFailureMessage(text)) m_failureShown = true;
    m_err << "korvane: " << WithUnixLineEnds(text) << '\n' << std::flush;
}

void ConsoleDialogHost::ShowHint(const std::string& text) {
    EndProgressLine();
    m_err << "korvane: " << text << '\n' << std::flush;
}

void ConsoleDialogHost::ShowOutcome(const std::string& text, bool succeeded) {
    EndProgressLine();
    if (!succeeded) m_failureShown = true;
    m_out << text << '\n' << std::flush;
}

void ConsoleDialogHost::OnTextChanged(int id, const std::string& text) {
    if (id != IDC_STATUS_TEXT || text.empty()) return;
    if (m_terminal) {
        if (const std::optional<Progress> progress = ParseProgress(text)) {
            // Redraw the one line: back to its start, clear it, draw.
            m_out << "\r\033[K" << ProgressBar(*progress) << std::flush;
            m_progressShown = true;
            return;
        }
    }
    EndProgressLine();
    m_out << WithUnixLineEnds(text) << '\n' << std::flush;
}

}  // namespace korvane
