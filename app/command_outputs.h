// How each kind of command runs and says what it found, by the devices it
// declares it runs on: every interface (list), one device, or with --all
// every digitizer. Each writes its text or its JSON document and returns
// the exit status.
#pragma once

#include <ostream>
#include <vector>

#include "app/cli/command_line.h"
#include "app/cli/command_line_table.h"
#include "app/console/terminal_view.h"
#include "app/run/bus_stack.h"
#include "app/run/command_runner.h"

namespace korvane {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

struct Console {
    std::ostream& out;
    std::ostream& err;
    TerminalView terminal;
};

int ListEveryInterface(const CommandLine& line, BusStack& bus, Console& io);
int RunOnOneDevice(const CliCommandEntry& command, const CommandLine& line, const std::vector<RunStep>& steps,
                   BusStack& bus, Console& io);
int RunOnEveryDevice(const CliCommandEntry& command, const CommandLine& line, BusStack& bus, Console& io);

}  // namespace korvane
