// --device: the one interface discovery may consider, named by its path, by
// the index `korvane list` shows, or by its device's name (which outlives a
// restart, where path and index may not). Every other rule of discovery
// still applies to it.
#pragma once

#include <optional>
#include <string>

namespace korvane {

class DeviceSelector {
public:
    // Any interface: discovery as it always was.
    DeviceSelector() = default;
    // A number (decimal, or hexadecimal with 0x) names an index; anything
    // else is a path or a device's name.
    static DeviceSelector Named(const std::string& text);
    // The device with this name, or the interface with this path; never an
    // index, whatever its characters.
    static DeviceSelector ByName(const std::string& name);

    bool Any() const { return !m_text && !m_index; }
    // name: the device's name, where the interface list gives one.
    bool Matches(int index, const std::string& path, const std::optional<std::string>& name = std::nullopt) const;
    // "the path or name P" or "index N", for messages.
    std::string Describe() const;

private:
    std::optional<std::string> m_text;
    std::optional<int> m_index;
};

}  // namespace korvane
