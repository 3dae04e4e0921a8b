// The JSON document of a command that runs on devices (update, verify,
// version), the same for one device and for every one under --all: the
// command, whether it achieved its outcome on every device, whether an
// interruption stopped the run once the command had finished, and each
// device's entry. Its schema: doc/json/run.schema.json.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/cli/command_line.h"
#include "app/run/device_report.h"

namespace korvane {

struct RunDocument {
    CliCommand command;
    std::vector<DeviceReport> devices;
    // The name of the interruption held off until the command had finished.
    std::optional<std::string> interrupted;
};

void WriteRunJson(const RunDocument& run, std::ostream& out);

}  // namespace korvane
