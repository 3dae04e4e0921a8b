/*
 * Turns the user's choice of device into either an index or a text and tests interfaces against
 * it. The factories set at most one of the two fields; with neither set, every interface matches.
 */
#include "hid/discovery/device_selector.h"

#include <limits>

#include "core/number_text.h"

namespace korvane {

DeviceSelector DeviceSelector::Named(const std::string& text) {
    DeviceSelector selector;
    // "index:3" leaves "3" here and selects index 3. A bare "3" or "index:" leaves nothing, and
    // "index:abc" is no number, so each is kept whole as text.
    const std::string_view value = std::string_view(text).substr(0, kIndexPrefix.size()) == kIndexPrefix
                                       ? std::string_view(text).substr(kIndexPrefix.size())
                                       : std::string_view();
    // index: with anything but a number an index can be stays a path or a name.
    if (const std::optional<uint32_t> index =
            value.empty() ? std::nullopt : ParseNumber(value, std::numeric_limits<int>::max())) {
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
    // An absent name never equals the text, so such an interface can match by path only.
    if (m_text) return path == *m_text || name == *m_text;
    return true;
}

std::string DeviceSelector::Describe() const {
    if (m_index) return IndexText(*m_index);
    if (m_text) return "the path or name " + *m_text;
    return "any interface";
}

std::string IndexText(int index) { return std::string(kIndexPrefix) + std::to_string(index); }

}  // namespace korvane
