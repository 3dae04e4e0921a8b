// The line a terminal redraws in place while a command runs, made to fit:
// a redrawn line that wraps leaves a line behind at every redraw, and
// under --all the cursor movements that redraw a device's line would land
// on the wrong one. So a line is never wider than the terminal less one
// column; what gives way is the end of the status text, then the bar,
// never the device's name, the percentage or the stage (unless the
// terminal is narrower than those alone, when the line is cut at its end).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/command_progress.h"

namespace korvane {

// The dialog's CR LF line ends as the terminal's.
std::string WithUnixLineEnds(const std::string& text);
// A status text on one line: its line breaks as spaces, its trailing
// spaces dropped.
std::string OneLine(const std::string& text);

// Columns a text takes: one a character (UTF-8's continuation bytes none).
size_t DisplayColumns(std::string_view text);
// At most `columns` columns of the text, cut at a character's boundary.
std::string CutToColumns(std::string_view text, size_t columns);

// The text in lines of at most `columns` columns, broken between words (a
// word longer than a line is cut).
std::vector<std::string> WrapWords(const std::string& text, size_t columns);

struct ProgressLineParts {
    std::string name;        // the device's, under --all; empty for one device
    size_t nameColumns = 0;  // what the names are padded to, so that the bars line up
    std::optional<int> percent;
    std::optional<Phase> phase;
    std::string status;  // the status text, or a closing line, on one line
};

// "emu/a   45% [#########...........] writing the firmware: Update 2309h
// FW 344 / 770", at most `width` - 1 columns.
std::string ProgressLine(const ProgressLineParts& parts, int width);

}  // namespace korvane
