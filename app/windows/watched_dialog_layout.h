// The main dialog as the user watches a command. Its template is the
// system's: every control hidden, placed over one another. Watched, the
// dialog gets a title bar and the program's title, and shows the update
// button, the status text and a progress bar one below the other.
#pragma once

#include <windows.h>

#include <string>

namespace korvane {

// Lays the dialog out for watching and centres it on its monitor; the
// progress bar it made, or nothing when the system would not make one.
HWND LayOutForWatching(HWND dialog, const std::string& title);

}  // namespace korvane
