// Whether progress can be drawn in place on standard output, and how wide
// the terminal is.
#pragma once

namespace korvane {

// True when standard output is a terminal that redraws a line on "\r" and
// erases to its end on "ESC [ K". On Windows that is a console, switched on
// here to process those sequences; a console that cannot be gets plain lines.
bool TerminalRedrawsLines();

// The width of standard output's terminal in columns, as it is now (the
// user may resize it at any time); 0 when it does not say.
int TerminalColumns();

}  // namespace korvane
