/*
 * Passes what one device's dialog shows to the shared display under that device's index, and keeps
 * the closing lines for the caller.
 */
#include "app/console/bench_device_host.h"

#include "core/control_ids.h"

namespace korvane {

void BenchDeviceHost::ShowProgress(const std::string& text, int done, int total) {
    // Set only around SetItemText, so that OnTextChanged passes the count along with the text.
    m_drawing = BenchDisplay::Count{done, total};
    SetItemText(IDC_STATUS_TEXT, text);
    m_drawing.reset();
}

void BenchDeviceHost::ShowOutcome(const std::string& text, bool succeeded) {
    m_outcomes.push_back(text);
    m_display.Outcome(m_device, text, succeeded);
}

void BenchDeviceHost::OnTextChanged(int id, const std::string& text) {
    if (id == IDC_STATUS_TEXT && !text.empty()) m_display.Status(m_device, text, m_drawing);
}

}  // namespace korvane
