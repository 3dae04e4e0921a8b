// The whole main dialog as its button handlers see it: beyond what the
// commands write to, its lists, enabled buttons and its end. The
// command-line front end and the tests each implement it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/dialog_port.h"

namespace korvane {

class DialogHost : public DialogPort {
public:
    virtual std::string GetItemText(int id) const = 0;

    virtual void InsertListItem(int id, int position, const std::string& text) = 0;
    virtual int GetListCount(int id) const = 0;
    virtual void SetListSelection(int id, int index) = 0;
    // -1 when nothing is selected.
    virtual int GetListSelection(int id) const = 0;

    virtual void EnableItem(int id, bool enabled) = 0;
    virtual bool IsItemEnabled(int id) const = 0;

    // The line that closes a command which changes the device: what it did,
    // or what it could not do and what to do next. One that did not succeed
    // fails the run, even where no message box said so.
    virtual void ShowOutcome(const std::string& text, bool succeeded) = 0;

    virtual void EndDialog(int result) = 0;
    virtual bool HasEnded() const = 0;
};

// Whether a message box reports a failure: every one does but the one of a
// successful read.
bool IsFailureMessage(const std::string& text);

// Keeps the controls' state in memory; front ends add how it is shown.
class DialogControls : public DialogHost {
public:
    void SetItemText(int id, const std::string& text) override;
    std::string GetItemText(int id) const override;
    void InsertListItem(int id, int position, const std::string& text) override;
    int GetListCount(int id) const override;
    void SetListSelection(int id, int index) override;
    int GetListSelection(int id) const override;
    void EnableItem(int id, bool enabled) override;
    bool IsItemEnabled(int id) const override;
    void EndDialog(int result) override;
    bool HasEnded() const override { return m_ended; }
    int Result() const { return m_result; }

protected:
    // Called after a control's text has been replaced.
    virtual void OnTextChanged(int /*id*/, const std::string& /*text*/) {}

private:
    struct List {
        std::vector<std::string> items;
        int selection = -1;
    };
    std::map<int, std::string> m_texts;
    std::map<int, List> m_lists;
    std::map<int, bool> m_enabled;
    bool m_ended = false;
    int m_result = 0;
};

// Records what the user would have seen, for tests.
class RecordingDialogHost final : public DialogControls {
public:
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    void ShowHint(const std::string& text) override { hints.push_back(text); }
    void ShowOutcome(const std::string& text, bool succeeded) override { outcomes.push_back({text, succeeded}); }
    struct Outcome {
        std::string text;
        bool succeeded;
    };
    std::vector<std::string> messages;
    std::vector<std::string> hints;
    std::vector<Outcome> outcomes;
    std::vector<std::string> statusTexts;  // every text control 1000 was given

protected:
    void OnTextChanged(int id, const std::string& text) override;
};

}  // namespace korvane
