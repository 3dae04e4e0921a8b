// What the commands show the user: the texts of the main dialog's controls
// (the status text and the report box), its message boxes and hints. Each
// front end (console, windowed, recording) implements it above the commands.
#pragma once

#include <string>

namespace korvane {

class DialogPort {
public:
    virtual ~DialogPort() = default;

    // Replaces the whole text of a control.
    virtual void SetItemText(int id, const std::string& text) = 0;
    // A modal message box with only an OK button.
    virtual void ShowMessage(const std::string& text) = 0;
    // Advice for the user beside a message: how to fix what went wrong.
    virtual void ShowHint(const std::string& text) = 0;
    // A failure of Korvane's own, not one of the system's message boxes (a
    // result file it could not write). Where there is a console it reads as
    // a message box does; the windowed program shows nothing of its own and
    // ends with an exit status that says it instead.
    virtual void ShowOwnFailure(const std::string& text) { ShowMessage(text); }
};

}  // namespace korvane
