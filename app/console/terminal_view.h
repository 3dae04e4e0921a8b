// What standard output is to the console's displays: a terminal that
// redraws a line in place, and how wide it is at the moment of a redraw
// (the user may resize it at any time), or a pipe or a file, which gets
// every line as it is.
#pragma once

#include <functional>

namespace korvane {

struct TerminalView {
    bool redraws = false;
    // The width now, in columns; 0 when the terminal does not say.
    std::function<int()> columns;

    // The width to fit a redrawn line to: the terminal's, or the width most
    // terminals open with when it does not say.
    int Columns() const {
        const int width = columns ? columns() : 0;
        return width > 0 ? width : 80;
    }
};

}  // namespace korvane
