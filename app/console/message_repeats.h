// A message repeated in a row (a failure met at every block) is said once,
// then how many more times it came, once the run shows anything else.
#pragma once

#include <optional>
#include <string>

namespace korvane {

class MessageRepeats {
public:
    // Whether the text is the message shown last, come again: counted, not
    // to be shown.
    bool Again(const std::string& text) {
        if (m_last != text) return false;
        ++m_count;
        return true;
    }
    // The message just shown, whose repeats are counted from now.
    void Shown(const std::string& text) {
        m_last = text;
        m_count = 0;
    }
    // "(the same message N more times)" when it came again; forgets it.
    std::optional<std::string> End() {
        const int count = m_count;
        m_last.reset();
        m_count = 0;
        if (count == 0) return std::nullopt;
        return "(the same message " + std::to_string(count) + " more " + (count == 1 ? "time" : "times") + ")";
    }

private:
    std::optional<std::string> m_last;
    int m_count = 0;
};

}  // namespace korvane
