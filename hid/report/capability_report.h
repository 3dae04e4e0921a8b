// The text report of a device's identity and HID capabilities shown in the
// report box after discovery.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "hid/bus/hid_types.h"
#include "hid/report/device_description.h"

namespace korvane {

void AppendTextLine(std::string& report, const std::string& label, const std::string& value);
void AppendNumberLine(std::string& report, const std::string& label, int32_t number);
void AppendCapsSummary(std::string& report, const HIDP_CAPS& caps);
void AppendButtonCaps(std::string& report, const HIDP_BUTTON_CAPS* entries, uint16_t count);
void AppendValueCaps(std::string& report, const HIDP_VALUE_CAPS* entries, uint16_t count);

// The capability arrays of one collection with their entry counts.
struct CapabilityArrays {
    const HIDP_BUTTON_CAPS* buttons[kHidReportTypeCount] = {};
    const HIDP_VALUE_CAPS* values[kHidReportTypeCount] = {};
};

// The entry counts are taken from the count fields of caps.
std::string BuildCapabilityReport(const HIDD_ATTRIBUTES& attributes, const std::string& manufacturer,
                                  const std::string& product, const HIDP_CAPS& caps, const CapabilityArrays& arrays);

// The report of what discovery learned of an interface.
std::string BuildCapabilityReport(const DeviceDescription& device);

}  // namespace korvane
