// What a terminal of a given width shows after the bytes written to it, as
// a terminal does it: a line longer than the width wraps onto the next row
// (where a redraw that meant to replace it leaves a row behind), carriage
// return, line feed, and the few escapes the displays use: cursor up and
// down by N, erase to the end of the line, erase to the end of the screen.
// Every row the run left, scrolled off or not, is kept.
#pragma once

#include <string>
#include <vector>

namespace korvane::testing {

class TerminalScreen {
public:
    explicit TerminalScreen(size_t columns) : m_columns(columns) {}

    void Write(const std::string& bytes);
    // Every row, the scrollback's first; an empty last row (the cursor's,
    // after a final line feed) left out.
    std::vector<std::string> Rows() const;
    // Whether a line ever reached past the last column and wrapped.
    bool Wrapped() const { return m_wrapped; }
    // An escape the displays are not meant to write, or "".
    const std::string& Unknown() const { return m_unknown; }

private:
    size_t m_columns;
    std::vector<std::string> m_rows = {""};
    size_t m_row = 0;
    size_t m_column = 0;
    bool m_wrapped = false;
    std::string m_unknown;
};

}  // namespace korvane::testing
