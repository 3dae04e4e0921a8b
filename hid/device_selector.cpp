#include "hid/device_selector.h"

#include <limits>

#include "core/number_text.h"

namespace korvane {

DeviceSelector DeviceSelector::Named(const std::string& text) {
    DeviceSelector selector;
    // A number too large for an index cannot name one: it stays a path.
    if (const std::optional<uint32_t> index = ParseNumber(text, std::numeric_limits<int>::max())) {
        selector.m_index = static_cast<int>(*index);
    } else {
        selector.m_path = text;
    }
    return selector;
}

bool DeviceSelector::Matches(int index, const std::string& path) const {
    if (m_index) return index == *m_index;
    if (m_path) return path == *m_path;
    return true;
}

std::string DeviceSelector::Describe() const {
    if (m_index) return "index " + std::to_string(*m_index);
    if (m_path) return "the path " + *m_path;
    return "any interface";
}

}  // namespace korvane
