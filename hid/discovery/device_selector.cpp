#include "hid/discovery/device_selector.h"

#include <limits>

#include "core/number_text.h"

namespace korvane {

DeviceSelector DeviceSelector::Named(const std::string& text) {
    DeviceSelector selector;
    // A number too large for an index cannot name one: it stays a path.
    if (const std::optional<uint32_t> index = ParseNumber(text, std::numeric_limits<int>::max())) {
        selector.m_index = static_cast<int>(*index);
    } else {
        selector.m_text = text;
    }
    return selector;
}

DeviceSelector DeviceSelector::ByName(const std::string& name) {
    DeviceSelector selector;
    selector.m_text = name;
    return selector;
}

bool DeviceSelector::Matches(int index, const std::string& path, const std::optional<std::string>& name) const {
    if (m_index) return index == *m_index;
    if (m_text) return path == *m_text || name == *m_text;
    return true;
}

std::string DeviceSelector::Describe() const {
    if (m_index) return "index " + std::to_string(*m_index);
    if (m_text) return "the path or name " + *m_text;
    return "any interface";
}

}  // namespace korvane
