// The JSON documents of `list`, `info`, `version` and `verify` (--json): the facts of
// their text output, numbers as numbers. The README documents the schema.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/run/every_digitizer.h"
#include "app/run/interface_listing.h"
#include "flash/flash_verify.h"
#include "flash/version_check.h"
#include "hid/discovery/digitizer.h"
#include "hid/report/device_description.h"

namespace korvane {

// "FeatureReportByteLength" -> "feature_report_byte_length".
std::string SnakeCase(const std::string& name);

void WriteInterfaceListJson(const std::vector<ListedInterface>& interfaces, bool withCapabilities,
                            std::ostream& out);

// The device discovery chose (null when it found none), with its capabilities.
void WriteDeviceJson(const std::string& path, const std::optional<DeviceDescription>& device, std::ostream& out);

// The versions a version check read, its verdict and what an update would
// write (null where no version answer was accepted), and its closing line.
void WriteVersionJson(const CDigitizer& digitizer, const std::optional<VersionCheckOutcome>& check,
                      std::ostream& out);

// Each device of a run of --all: its name and path, its versions before and
// after, whether it achieved its outcome, and its closing lines.
void WriteBenchJson(const std::vector<DeviceRunReport>& reports, std::ostream& out);

// How far a verify came, where the device first found its flash different,
// and its closing line; null when no verify ran.
void WriteVerifyJson(const std::string& path, const std::optional<VerifyOutcome>& verify, std::ostream& out);

}  // namespace korvane
