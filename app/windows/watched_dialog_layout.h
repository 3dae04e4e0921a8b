// The main dialog as the user watches a command. Its template is the
// system's: every control hidden, placed over one another. Watched, the
// dialog gets a title bar and the program's title, and shows the update
// button (its caption saying what runs), the status text, the stage with
// the command's percentage, and a progress bar, one below the other.
#pragma once

#include <windows.h>

#include <string>

namespace korvane {

struct WatchedControls {
    HWND bar = nullptr;  // nothing when the system would not make one
    HWND stage = nullptr;
};

// Lays the dialog out for watching and centres it on its monitor. headline:
// the update button's caption, which tells what runs; nothing keeps the
// template's ("FW updating now.  Please don't close it").
WatchedControls LayOutForWatching(HWND dialog, const std::string& title, const std::string* headline = nullptr);

}  // namespace korvane
