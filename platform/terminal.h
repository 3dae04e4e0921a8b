// Whether progress can be drawn in place on standard output.
#pragma once

namespace korvane {

// True when standard output is a terminal that redraws a line on "\r" and
// erases to its end on "ESC [ K". On Windows that is a console, switched on
// here to process those sequences; a console that cannot be gets plain lines.
bool TerminalRedrawsLines();

}  // namespace korvane
