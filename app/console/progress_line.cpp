/*
 * Lays out console text by display columns: it normalises line ends, measures, cuts and wraps
 * text, and builds the progress line. ProgressLine gives room first to the name, percentage and
 * stage, then to the bar, and what is left to the status text. Columns are counted as UTF-8
 * characters, so a double-width character counts as one.
 */
#include "app/console/progress_line.h"

#include <algorithm>
#include <cstdio>

namespace korvane {

namespace {

constexpr size_t kBarColumns = 20;
// The bar gives way before the status text shrinks below this.
constexpr size_t kStatusColumns = 12;
// A status text cut shorter says nothing: it is left out.
constexpr size_t kShortestStatus = 6;

}  // namespace

std::string WithUnixLineEnds(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a CR directly before an LF is dropped; a lone CR stays.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        result += text[i];
    }
    return result;
}

std::string OneLine(const std::string& text) {
    std::string line = WithUnixLineEnds(text);
    std::replace(line.begin(), line.end(), '\n', ' ');
    std::replace(line.begin(), line.end(), '\r', ' ');
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

size_t DisplayColumns(std::string_view text) {
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a two-byte letter counts
    // once.
    return static_cast<size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string CutToColumns(std::string_view text, size_t columns) {
    size_t taken = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        // Cuts where the next character starts, so a multi-byte character is not split.
        if (taken == columns) return std::string(text.substr(0, i));
        ++taken;
    }
    return std::string(text);
}

std::vector<std::string> WrapWords(const std::string& text, size_t columns) {
    std::vector<std::string> lines;
    std::string line;
    size_t start = 0;
    // With zero columns the splitting loop below would cut empty pieces for ever.
    columns = std::max<size_t>(columns, 1);
    while (start < text.size()) {
        const size_t space = text.find(' ', start);
        std::string word = text.substr(start, space == std::string::npos ? std::string::npos : space - start);
        start = space == std::string::npos ? text.size() : space + 1;
        if (word.empty()) continue;
        if (!line.empty() && DisplayColumns(line) + 1 + DisplayColumns(word) > columns) {
            lines.push_back(line);
            line.clear();
        }
        // A word this long has already pushed out any line before it, so its pieces stay in order.
        while (DisplayColumns(word) > columns) {
            lines.push_back(CutToColumns(word, columns));
            word = word.substr(lines.back().size());
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

std::string ProgressLine(const ProgressLineParts& parts, int width) {
    // One column stays free, so that the line does not reach the terminal's edge and wrap.
    const size_t fits = static_cast<size_t>(std::max(width - 1, 1));
    std::string head = parts.name;
    if (!parts.name.empty())
        head.append(parts.nameColumns + 2 - std::min(parts.nameColumns, DisplayColumns(parts.name)), ' ');
    if (parts.percent) {
        char share[8];
        std::snprintf(share, sizeof share, "%3d%%", std::clamp(*parts.percent, 0, 100));
        head += share;
    }
    std::string stage;
    if (parts.phase) stage.append(head.empty() ? "" : " ").append(PhaseName(*parts.phase));
    const size_t fixed = DisplayColumns(head) + DisplayColumns(stage);
    const size_t room = fits > fixed ? fits - fixed : 0;

    // The bar: as wide as it can be while the status text keeps its share.
    size_t bar = 0;
    if (parts.percent) {
        // The 3 is the space and two brackets. With width 30 and only a percentage, 25 columns
        // remain after it, so the bar gets 10.
        const size_t spare = room > 3 + kStatusColumns ? room - 3 - kStatusColumns : 0;
        bar = std::min(kBarColumns, spare);
        // A bar under five cells is dropped.
        if (bar < 5) bar = 0;
    }
    std::string line = head;
    if (bar > 0) {
        // 45 percent of 10 cells fills 4.
        const auto filled = static_cast<size_t>(std::clamp(*parts.percent, 0, 100)) * bar / 100;
        line.append(" [").append(filled, '#').append(bar - filled, '.').append("]");
    }
    line += stage;
    const size_t used = DisplayColumns(line);
    const std::string separator = line.empty() ? "" : parts.phase ? ": " : " ";
    if (!parts.status.empty() && fits >= used + separator.size() + kShortestStatus) {
        line += separator + CutToColumns(parts.status, fits - used - separator.size());
    }
    // Still needed when the name and stage alone are too wide.
    return CutToColumns(line, fits);
}

}  // namespace korvane
