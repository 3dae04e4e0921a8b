#include "platform/terminal.h"

#include <unistd.h>

namespace korvane {

bool TerminalRedrawsLines() { return isatty(STDOUT_FILENO) == 1; }

}  // namespace korvane
