#include "app/console/console_dialog_host.h"

#include <algorithm>
#include <cstdio>

#include "core/control_ids.h"

namespace korvane {

std::string WithUnixLineEnds(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        result += text[i];
    }
    return result;
}

std::string ProgressBar(const std::string& text, int done, int total, int width) {
    const int filled = total > 0 ? std::clamp(done * width / total, 0, width) : 0;
    const int percent = total > 0 ? std::clamp(done * 100 / total, 0, 100) : 0;
    char share[8];
    std::snprintf(share, sizeof share, " %3d%%", percent);
    return text + "[" + std::string(static_cast<size_t>(filled), '#') +
           std::string(static_cast<size_t>(width - filled), '.') + "]" + share;
}

const char* PhaseName(Phase phase) {
    switch (phase) {
        case Phase::StartingBootloader:
            return "starting the bootloader";
        case Phase::Erasing:
            return "erasing the flash";
        case Phase::WritingBootloader:
            return "writing the bootloader";
        case Phase::WritingFirmware:
            return "writing the firmware";
        case Phase::MarkingComplete:
            return "marking the update complete";
        case Phase::Verifying:
            return "verifying the firmware";
        case Phase::Restarting:
            return "restarting the device";
    }
    return "";
}

std::string ConsoleDialogHost::Labelled(const std::string& text) const {
    if (!m_terminal || !m_phase) return text;
    std::string labelled = "[";
    labelled.append(PhaseName(*m_phase)).append("] ").append(text);
    return labelled;
}

void ConsoleDialogHost::EndProgressLine() {
    if (!m_progressShown) return;
    m_out << '\n' << std::flush;
    m_progressShown = false;
}

void ConsoleDialogHost::EndRepeats() {
    if (const std::optional<std::string> repeats = m_repeats.End()) {
        m_err << "korvane: " << *repeats << '\n' << std::flush;
    }
}

void ConsoleDialogHost::ShowMessage(const std::string& text) {
    if (m_repeats.Again(text)) return;
    EndRepeats();
    EndProgressLine();
    m_err << "korvane: " << WithUnixLineEnds(text) << '\n' << std::flush;
    m_repeats.Shown(text);
}

void ConsoleDialogHost::ShowHint(const std::string& text) {
    EndRepeats();
    EndProgressLine();
    m_err << "korvane: " << text << '\n' << std::flush;
}

void ConsoleDialogHost::ShowProgress(const std::string& text, int done, int total) {
    m_drawing = Count{done, total};
    SetItemText(IDC_STATUS_TEXT, text);
    m_drawing.reset();
}

void ConsoleDialogHost::ShowOutcome(const std::string& text, bool) {
    m_outcomes.push_back(text);
    EndRepeats();
    EndProgressLine();
    m_out << text << '\n' << std::flush;
    m_phase.reset();  // the command has ended
}

void ConsoleDialogHost::OnTextChanged(int id, const std::string& text) {
    if (id != IDC_STATUS_TEXT || text.empty()) return;
    EndRepeats();
    if (m_terminal && m_drawing) {
        // Redraw the one line: back to its start, clear it, draw.
        m_out << "\r\033[K" << Labelled(ProgressBar(text, m_drawing->done, m_drawing->total)) << std::flush;
        m_progressShown = true;
        return;
    }
    EndProgressLine();
    m_out << Labelled(WithUnixLineEnds(text)) << '\n' << std::flush;
}

}  // namespace korvane
