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
};

}  // namespace korvane
