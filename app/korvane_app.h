// The command-line program: chooses the HID backend and the clock, and runs
// what the command line asks for as steps of the main dialog. (The windowed
// program on Windows runs the dialog's own start-up instead.)
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "app/console/terminal_view.h"

namespace korvane {

// The whole program; returns the exit status. `terminal`: what standard
// output is, where progress is drawn in place. A run that an interruption
// stopped, once its command had finished and reported, returns the status
// the interruption gives (InterruptedExitStatus); the caller then ends for
// it, once its output is out.
int RunKorvane(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               const TerminalView& terminal = {});

}  // namespace korvane
