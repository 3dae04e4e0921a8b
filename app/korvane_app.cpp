#include "app/korvane_app.h"

#include <memory>
#include <optional>

#include "app/cli/command_line.h"
#include "app/cli/command_line_table.h"
#include "app/command_outputs.h"
#include "app/dialog/about_dlg.h"
#include "app/run/command_steps.h"
#include "platform/deferred_signals.h"

namespace korvane {

namespace {

int RunCommand(const CliCommandEntry& command, const CommandLine& line, Console& io) {
    const std::vector<RunStep> steps = StepsOf(line);
    // A run that talks to the device claims it first; list only reads.
    const bool drives = command.devices != DevicePolicy::None && DrivesDevice(steps);
    std::string error;
    const std::unique_ptr<BusStack> bus = BusStack::Open(line, drives, io.err, error);
    if (!bus) {
        io.err << "korvane: " << error << "\n";
        return kExitFailure;
    }
    if (command.devices == DevicePolicy::None) return ListEveryInterface(line, *bus, io);
    if (line.all) return RunOnEveryDevice(command, line, *bus, io);
    return RunOnOneDevice(command, line, steps, *bus, io);
}

}  // namespace

int RunKorvane(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               const TerminalView& terminal) {
    ForgetHeldInterruption();
    std::string error;
    const std::optional<CommandLine> line = ParseCommandLine(args, error);
    if (!line) {
        // The error and where help is, as command-line tools say it; the whole
        // help would bury the one line that matters.
        err << "korvane: " << error << "\nTry 'korvane --help' for more information.\n";
        return kExitUsage;
    }
    if (line->command == CliCommand::Help) {
        out << UsageText();
        return kExitOk;
    }
    if (line->command == CliCommand::Version) {
        out << "korvane " << KORVANE_VERSION << "\n" << CAboutDlg::kProductLine << "\n";
        return kExitOk;
    }
    const CliCommandEntry& command = *FindCliCommand(line->command);
    Console io{out, err, terminal};
    std::optional<DeferredSignals> held;
    if (command.holdsInterruptions) held.emplace();
    const int status = RunCommand(command, *line, io);
    held.reset();
    // Held off until the command had finished and said how: the run stops
    // for it now.
    if (const std::optional<int> interruption = HeldInterruption()) {
        err << "korvane: the update has finished; stopping now for " << InterruptionName(*interruption) << "\n";
        return InterruptedExitStatus(*interruption);
    }
    return status;
}

}  // namespace korvane
