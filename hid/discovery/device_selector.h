// --device: the one interface discovery may consider, named by its path, by
// its device's name (which outlives a restart, where path and index may
// not), or by the index `korvane list` shows, written index:N. Every other
// rule of discovery still applies to it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvane {

// How an index is written where a path or a name could stand: "index:3".
// A bare number is a name: numeric serials are common.
inline constexpr std::string_view kIndexPrefix = "index:";

class DeviceSelector {
public:
    // Any interface: discovery as it always was.
    DeviceSelector() = default;
    // index:N (N decimal, or hexadecimal with 0x) names an index; anything
    // else, digits included, is a path or a device's name.
    static DeviceSelector Named(const std::string& text);
    // The device with this name, or the interface with this path; never an
    // index, whatever its characters.
    static DeviceSelector ByName(const std::string& name);

    bool Any() const { return !m_text && !m_index; }
    // name: the device's name, where the interface list gives one.
    bool Matches(int index, const std::string& path, const std::optional<std::string>& name = std::nullopt) const;
    // "the path or name P" or "index:N", for messages.
    std::string Describe() const;

private:
    std::optional<std::string> m_text;
    std::optional<int> m_index;
};

// "index:N", as --device takes an index and `korvane list` shows it.
std::string IndexText(int index);

}  // namespace korvane
