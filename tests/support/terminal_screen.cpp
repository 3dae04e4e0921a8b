/*
 * Replays written bytes onto a grid of rows, so a test can see what a redraw left behind. Rows and
 * cursor persist between calls to Write, but an escape has to arrive whole in one call. The
 * cursor's row always exists: upward and downward moves stop at the rows there are, while a line
 * feed or a wrap past the last one adds a row.
 */
#include "support/terminal_screen.h"

#include <algorithm>
#include <cctype>

namespace korvane::testing {

void TerminalScreen::Write(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\r') {
            m_column = 0;
        } else if (c == '\n') {
            if (++m_row == m_rows.size()) m_rows.emplace_back();
            m_column = 0;
        } else if (c == '\033' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
            size_t end = i + 2;
            while (end < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[end]))) ++end;
            const size_t n = end > i + 2 ? std::stoul(bytes.substr(i + 2, end - i - 2)) : 1;
            const char final = end < bytes.size() ? bytes[end] : '\0';
            std::string& row = m_rows[m_row];
            switch (final) {
                case 'A': m_row -= std::min(m_row, n); break;
                case 'B': m_row = std::min(m_rows.size() - 1, m_row + n); break;
                case 'K': row.resize(std::min(row.size(), m_column)); break;
                case 'J':
                    row.resize(std::min(row.size(), m_column));
                    m_rows.resize(m_row + 1);
                    break;
                default: m_unknown = bytes.substr(i, end + 1 - i);
            }
            i = end;
        } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            // A character past the last column goes to the next row.
            if (m_column == m_columns) {
                // A full row wraps only when another character comes: at width 80 the 80th leaves
                // the column at 80, and a carriage return then stays on the same row.
                m_wrapped = true;
                if (++m_row == m_rows.size()) m_rows.emplace_back();
                m_column = 0;
            }
            std::string& row = m_rows[m_row];
            // Moving up or down keeps the column, so the row reached may be shorter and is padded
            // with spaces.
            if (row.size() < m_column + 1) row.resize(m_column + 1, ' ');
            // UTF-8 continuation bytes are skipped, so a character takes one column and only its
            // first byte is kept.
            row[m_column++] = c;
        }
    }
}

std::vector<std::string> TerminalScreen::Rows() const {
    std::vector<std::string> rows = m_rows;
    if (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
}

}  // namespace korvane::testing
