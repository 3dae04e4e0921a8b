/*
 * Gives access by report type to the capability counts and records of a collection. Callers size
 * an array from a count, have it filled, and can store the number copied through the same
 * reference.
 */
#include "hid/report/hid_caps.h"

#include <algorithm>

namespace korvane {

namespace {

template <typename Caps>
uint16_t CopyCaps(const std::vector<Caps>& from, std::span<Caps> out) {
    // The last bound keeps the cast below exact: without it, 65536 entries would be returned as 0.
    const size_t n = std::min({from.size(), out.size(), size_t{UINT16_MAX}});
    std::copy_n(from.begin(), n, out.begin());
    return static_cast<uint16_t>(n);
}

}  // namespace

// The reference points into caps, so assigning to it changes the record, as DescribeDevice does.
uint16_t& ButtonCapsCount(HIDP_CAPS& caps, HidReportType type) {
    switch (type) {
        case HidReportType::Input: return caps.NumberInputButtonCaps;
        case HidReportType::Output: return caps.NumberOutputButtonCaps;
        // Feature leaves the switch for the final return, so every path returns a reference.
        case HidReportType::Feature: break;
    }
    return caps.NumberFeatureButtonCaps;
}

uint16_t& ValueCapsCount(HIDP_CAPS& caps, HidReportType type) {
    switch (type) {
        case HidReportType::Input: return caps.NumberInputValueCaps;
        case HidReportType::Output: return caps.NumberOutputValueCaps;
        case HidReportType::Feature: break;
    }
    return caps.NumberFeatureValueCaps;
}

uint16_t GetButtonCaps(HidReportType type, std::span<HIDP_BUTTON_CAPS> out, const HidCollectionCaps& preparsed) {
    return CopyCaps(preparsed.Buttons(type), out);
}

uint16_t GetValueCaps(HidReportType type, std::span<HIDP_VALUE_CAPS> out, const HidCollectionCaps& preparsed) {
    return CopyCaps(preparsed.Values(type), out);
}

}  // namespace korvane
