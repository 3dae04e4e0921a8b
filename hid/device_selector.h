// --device: the one interface discovery may consider, named by its path or
// by the index `korvane list` shows. Every other rule of discovery still
// applies to it.
#pragma once

#include <optional>
#include <string>

namespace korvane {

class DeviceSelector {
public:
    // Any interface: discovery as it always was.
    DeviceSelector() = default;
    // A number (decimal, or hexadecimal with 0x) names an index; anything
    // else is a path.
    static DeviceSelector Named(const std::string& text);

    bool Any() const { return !m_path && !m_index; }
    bool Matches(int index, const std::string& path) const;
    // "the path P" or "index N", for messages.
    std::string Describe() const;

private:
    std::optional<std::string> m_path;
    std::optional<int> m_index;
};

}  // namespace korvane
