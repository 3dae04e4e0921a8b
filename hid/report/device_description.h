// What discovery learns of an open interface and shows in its capability
// report: identity, strings and capabilities. `korvane list` and the JSON
// documents take the same, so that they show what discovery sees.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "hid/bus/hid_bus.h"
#include "hid/bus/hid_types.h"

namespace korvane {

// Capability entries kept of each kind.
inline constexpr size_t kMaxCapsPerKind = 50;
// Longest manufacturer or product text kept, cut at a character boundary.
inline constexpr size_t kMaxStringBytes = 255;

struct DeviceDescription {
    HIDD_ATTRIBUTES attributes;  // zero when they cannot be read
    std::string manufacturer;    // as the device sent it; empty when it cannot be read
    std::string product;
    // The collection's capabilities, with the six capability counts holding
    // the number of entries kept.
    HIDP_CAPS caps;
    std::vector<HIDP_BUTTON_CAPS> buttons[kHidReportTypeCount];
    std::vector<HIDP_VALUE_CAPS> values[kHidReportTypeCount];
};

// Reads everything but the capabilities (already in preparsed) from the
// open interface.
DeviceDescription DescribeDevice(HidBus& bus, HidHandle handle, const HidCollectionCaps& preparsed);

}  // namespace korvane
