// The JSON documents of `list`, `info` and `version` (--json): the facts of
// their text output, numbers as numbers. The README documents the schema.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/interface_listing.h"
#include "hid/device_description.h"
#include "hid/digitizer.h"

namespace korvane {

// "FeatureReportByteLength" -> "feature_report_byte_length".
std::string SnakeCase(const std::string& name);

void WriteInterfaceListJson(const std::vector<ListedInterface>& interfaces, bool withCapabilities,
                            std::ostream& out);

// The device discovery chose (null when it found none), with its capabilities.
void WriteDeviceJson(const std::string& path, const std::optional<DeviceDescription>& device, std::ostream& out);

// The versions a version check read and its verdict; null where no version
// answer was accepted.
void WriteVersionJson(const CDigitizer& digitizer, std::ostream& out);

}  // namespace korvane
