// The command line: what to run and with which options.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace korvane {

enum class CliCommand { PlainStart, Info, List, Press, VersionCheck, Update, Verify, Help, Version };

struct ButtonPress {
    std::string name;
    // get-feature=ID,SIZE: the list items to select before the click.
    std::optional<int> reportId;
    std::optional<int> reportLength;

    bool operator==(const ButtonPress&) const = default;
};

struct CommandLine {
    CliCommand command = CliCommand::PlainStart;
    std::vector<ButtonPress> buttons;  // for press, in order
    std::optional<std::string> emulateDirectory;
    std::optional<std::string> device;  // --device: a path, a device's name, or an index as list shows it
    bool instant = false;
    bool report = false;
    bool verifyAfterUpdate = false;  // update --verify
    bool json = false;
    std::optional<std::string> recordFile;  // --record: the trace of every exchange with the HID layer
    bool verbose = false;                   // -v: each feature report as a hex line on standard error
    bool all = false;                       // --all: every digitizer at once, each in a run of its own

    bool operator==(const CommandLine&) const = default;
};

// Nothing on a usage error, with a one-line reason in error.
std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& args, std::string& error);

std::string UsageText();

}  // namespace korvane
