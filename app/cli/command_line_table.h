// The command line's commands and options, declared once. The parser and
// the usage text are made from this table; a test holds the shell
// completions, the manual page and the README to the same names.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "app/cli/command_line.h"

namespace korvane {

// The devices a command runs on.
enum class DevicePolicy {
    None,        // it only reads what every interface is (list)
    One,         // the one discovery takes, or the one --device names
    OneOrEvery,  // that one, or with --all every digitizer, each in a run of its own
};

// What --json prints instead of the text.
enum class JsonDocument {
    None,        // --json does not go with it
    Interfaces,  // every interface, as list shows them
    Device,      // the device discovery chose, with its capabilities
    Run,         // each device the command ran on, and its outcome
};

// A command and everything the runner needs to know of it.
struct CliCommandEntry {
    CliCommand command;
    const char* name;      // as typed; "" for the plain start, which has none
    const char* operands;  // what follows it ("BUTTON..."), or nullptr
    const char* help;      // its line in the usage; "\n" starts another
    DevicePolicy devices = DevicePolicy::One;
    // It writes the flash: an interruption waits for its end, which then
    // reports as any other before the run stops.
    bool holdsInterruptions = false;
    // It ends with a closing line, and exits by the outcome that line says.
    bool closingLine = false;
    JsonDocument json = JsonDocument::None;
};

struct CliOptionEntry {
    const char* name = nullptr;        // "--device"
    const char* shortName = nullptr;   // "-v", or nullptr
    const char* argument = nullptr;    // the value's name in the usage ("PATH"); nullptr for a switch
    const char* argumentIs = nullptr;  // what the value must be, for "option --device needs a path, a name or an index"
    // The commands it goes with; empty, and no goesWith: every command.
    std::span<const CliCommand> commands = {};
    // Or the commands it goes with, by what their entries declare.
    bool (*goesWith)(const CliCommandEntry&) = nullptr;
    const char* needsOption = nullptr;  // another option it goes with only, or nullptr
    // Other options it does not go with, and the usage error when given with one.
    std::span<const char* const> excludes = {};
    const char* excluded = nullptr;
    // The usage error when given without one of its commands or without
    // needsOption.
    const char* misuse = nullptr;
    // Its lines under "Options:"; nullptr for an option of one command,
    // which the usage shows beside that command instead.
    const char* help = nullptr;
    // What giving it does: sets a switch, takes a value, or is the whole
    // run (help, version).
    bool CommandLine::*flag = nullptr;
    std::optional<std::string> CommandLine::*value = nullptr;
    std::optional<CliCommand> runs = std::nullopt;
};

std::span<const CliCommandEntry> CliCommands();
// The command's entry; every command but the help and the version has one.
const CliCommandEntry* FindCliCommand(CliCommand command);
// In the usage's order; a command line that misuses several options is
// refused for the first of them in this order.
std::span<const CliOptionEntry> CliOptions();

// The option spelled so (long or short name), or nothing.
const CliOptionEntry* FindCliOption(const std::string& name);

}  // namespace korvane
