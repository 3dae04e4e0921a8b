// The JSON documents of the devices as discovery sees them: list's
// interfaces and info's device, each with its identity and capabilities.
// Their schemas: doc/json/. Numbers are numbers; a fact that was not read is
// null.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/run/interface_listing.h"
#include "hid/report/device_description.h"

namespace korvane {

// "FeatureReportByteLength" -> "feature_report_byte_length".
std::string SnakeCase(const std::string& name);

void WriteInterfaceListJson(const std::vector<ListedInterface>& interfaces, bool withCapabilities, std::ostream& out);

// The device discovery chose (null when it found none), with its capabilities.
void WriteDeviceJson(const std::string& path, const std::optional<DeviceDescription>& device, std::ostream& out);

}  // namespace korvane
