// The plan of a command's whole run, for one percentage of it: its pieces
// of work (an update, the device's return, a verify), each the stages it is
// expected to go through and their times.
#pragma once

#include <vector>

#include "app/cli/command_line.h"
#include "core/dialog_port.h"

namespace korvane {

// None for a command that shows no progress of its own.
std::vector<std::vector<PhaseWork>> PlanOf(const CommandLine& line);

}  // namespace korvane
