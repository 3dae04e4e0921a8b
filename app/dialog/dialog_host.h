// The whole main dialog as its button handlers see it: beyond what the
// commands write to, its lists, enabled buttons and its end. The
// front ends and the tests each implement it.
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
    // fails the run (the runner says so), even where no message box said so.
    virtual void ShowOutcome(const std::string& text, bool succeeded) = 0;

    virtual void EndDialog(int result) = 0;
    virtual bool HasEnded() const = 0;
};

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

}  // namespace korvane
