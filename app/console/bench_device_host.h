// One device's main dialog in a run of --all: its controls kept as the
// dialog keeps them, and what it shows passed to the display the devices
// share, under the device's line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/console/bench_display.h"
#include "app/dialog/dialog_host.h"

namespace korvane {

class BenchDeviceHost final : public DialogControls {
public:
    BenchDeviceHost(BenchDisplay& display, size_t device) : m_display(display), m_device(device) {}

    void ShowProgress(const std::string& text, int done, int total) override;
    void BeginPhase(Phase phase) override { m_display.BeginPhase(m_device, phase); }
    void PlanPhases(std::span<const PhaseWork> rest) override { m_display.PlanPhases(m_device, rest); }
    void AdvancePhase(int done, int total) override { m_display.AdvancePhase(m_device, done, total); }
    void ShowMessage(const std::string& text) override { m_display.Message(m_device, text); }
    void ShowHint(const std::string& text) override { m_display.Message(m_device, text); }
    void ShowOutcome(const std::string& text, bool succeeded) override;

    // The closing lines of the device's commands, in order.
    const std::vector<std::string>& Outcomes() const { return m_outcomes; }

protected:
    void OnTextChanged(int id, const std::string& text) override;

private:
    BenchDisplay& m_display;
    size_t m_device;
    std::optional<BenchDisplay::Count> m_drawing;  // the count of the status text being set, while it is
    std::vector<std::string> m_outcomes;
};

}  // namespace korvane
