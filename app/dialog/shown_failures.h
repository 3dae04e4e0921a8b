// Passes what the commands show on to the dialog's host and notes whether a
// failure was among it: a run's outcome is learned from the calls the
// commands make, never from the texts they show.
#pragma once

#include <string>

#include "core/dialog_port.h"

namespace korvane {

class ShownFailures final : public DialogPort {
public:
    explicit ShownFailures(DialogPort& host) : m_host(host) {}

    void SetItemText(int id, const std::string& text) override { m_host.SetItemText(id, text); }
    void ShowProgress(const std::string& text, int done, int total) override { m_host.ShowProgress(text, done, total); }
    void BeginPhase(Phase phase) override { m_host.BeginPhase(phase); }
    void ShowMessage(const std::string& text) override {
        m_failureShown = true;
        m_host.ShowMessage(text);
    }
    void ShowSuccessMessage(const std::string& text) override { m_host.ShowSuccessMessage(text); }
    void ShowHint(const std::string& text) override { m_host.ShowHint(text); }
    void ShowOwnFailure(const std::string& text) override {
        m_failureShown = true;
        m_host.ShowOwnFailure(text);
    }

    // Whether a message box that tells of a failure, or a failure of
    // Korvane's own, was shown.
    bool FailureShown() const { return m_failureShown; }

private:
    DialogPort& m_host;
    bool m_failureShown = false;
};

}  // namespace korvane
