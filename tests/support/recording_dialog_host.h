// A dialog host that records what the user would have seen.
#pragma once

#include <string>
#include <vector>

#include "app/dialog/dialog_host.h"
#include "core/control_ids.h"

namespace korvane::testing {

class RecordingDialogHost final : public DialogControls {
public:
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    void ShowHint(const std::string& text) override { hints.push_back(text); }
    void ShowOutcome(const std::string& text, bool succeeded) override { outcomes.push_back({text, succeeded}); }
    void BeginPhase(Phase phase) override { phases.push_back(phase); }
    struct Outcome {
        std::string text;
        bool succeeded;
    };
    std::vector<std::string> messages;  // every message box, the successful read's too
    std::vector<std::string> hints;
    std::vector<Outcome> outcomes;
    std::vector<Phase> phases;
    std::vector<std::string> statusTexts;  // every text control 1000 was given

protected:
    void OnTextChanged(int id, const std::string& text) override {
        if (id == IDC_STATUS_TEXT) statusTexts.push_back(text);
    }
};

}  // namespace korvane::testing
