// The command-line program: chooses the HID backend and the clock, and runs
// what the command line asks for as steps of the main dialog. (The windowed
// program on Windows runs the dialog's own start-up instead.)
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace korvane {

// The whole program; returns the exit status. `terminal`: standard output
// is a terminal, where progress is drawn as a bar.
int RunKorvane(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool terminal = false);

}  // namespace korvane
