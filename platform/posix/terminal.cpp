/*
 * Queries standard output afresh on every call and keeps no state.
 */
#include "platform/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace korvane {

bool TerminalRedrawsLines() { return isatty(STDOUT_FILENO) == 1; }

int TerminalColumns() {
    struct winsize size {};
    // Fails when standard output is a pipe or a file, which gives 0 columns.
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

}  // namespace korvane
