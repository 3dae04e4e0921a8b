/*
 * Holds the tables that define which commands and options exist, how they combine and what the
 * usage says of them. The parser and the usage builder read the rows through the spans, and the
 * two lookups search the same static arrays, so the pointers they return stay valid for the whole
 * run. Options refer to CommandLine by member pointer, which lets the parser set a field without
 * knowing which option it handles. Row order matters: it is the order of the usage and decides
 * which misuse is reported first.
 */
#include "app/cli/command_line_table.h"

namespace korvane {

namespace {

// Rows are filled by position, so a field added to CliCommandEntry anywhere but at its end shifts
// the meaning of the values here. The plain start and press stop after their help and take the
// defaults, one device and no JSON document, so both --all and --json are refused for them.
constexpr CliCommandEntry kCommands[] = {
    {CliCommand::PlainStart, "", nullptr, "find the digitizer, write FW_Version.ini"},
    {CliCommand::Info, "info", nullptr, "find the digitizer, print its capability report", DevicePolicy::One, false,
     false, JsonDocument::Device},
    {CliCommand::List, "list", nullptr, "list every HID interface as discovery sees it", DevicePolicy::None, false,
     false, JsonDocument::Interfaces},
    {CliCommand::VersionCheck, "version", nullptr, "check whether the bootloader and firmware are current",
     DevicePolicy::OneOrEvery, false, true, JsonDocument::Run},
    {CliCommand::Update, "update", nullptr,
     "write the built-in bootloader and firmware as needed;\n"
     "--verify: then wait for the device and verify it",
     DevicePolicy::OneOrEvery, true, true, JsonDocument::Run},
    {CliCommand::Verify, "verify", nullptr, "have the device compare its firmware with the built-in one",
     DevicePolicy::OneOrEvery, false, true, JsonDocument::Run},
    {CliCommand::Press, "press", "BUTTON...", "press buttons of the main dialog in order"},
};

// The --verify row keeps only a span over this array, so it has to live as long as the option
// table.
constexpr CliCommand kUpdateOnly[] = {CliCommand::Update};
// --all: the commands that run on every digitizer, and list, which shows
// which ones those are.
bool TakesEveryDevice(const CliCommandEntry& command) {
    // Info has the policy One, so it refuses --all even though it has a JSON document.
    return command.devices == DevicePolicy::OneOrEvery || command.devices == DevicePolicy::None;
}
// Giving a command's row a JsonDocument is enough for --json to be accepted with it, but the
// misuse and help texts of --json list the commands literally and have to be changed along with
// it.
bool HasDocument(const CliCommandEntry& command) { return command.json != JsonDocument::None; }
// One device's traffic, one device named: never several devices' at once.
constexpr const char* kOneDeviceOptions[] = {"--device", "--record", "--verbose"};

// An option of one command comes first: its misuse is the one reported.
constexpr CliOptionEntry kOptions[] = {
    {.name = "--verify",
     .commands = kUpdateOnly,
     .misuse = "--verify goes with update only (korvane update --verify)",
     .flag = &CommandLine::verifyAfterUpdate},
    {.name = "--all",
     .goesWith = TakesEveryDevice,
     .excludes = kOneDeviceOptions,
     .excluded = "--all goes without --device, --record and --verbose, which are for one device",
     .misuse = "--all goes with update, verify, version or list",
     .help = "with update, verify, version or list: every digitizer at once,\n"
             "each in a run of its own",
     .flag = &CommandLine::all},
    {.name = "--device",
     .argument = "PATH",
     .argumentIs = "a path, a name or an index",
     .help = "consider only the HID interface with this path, of the device\n"
             "with this name, or with index:N as korvane list shows it",
     .value = &CommandLine::device},
    {.name = "--emulate",
     .argument = "DIR",
     .argumentIs = "a directory",
     .help = "use the emulated digitizer kept in DIR instead of the system's\n"
             "HID devices (DIR/devices.conf is created on first use)",
     .value = &CommandLine::emulateDirectory},
    {.name = "--instant",
     .needsOption = "--emulate",
     .misuse = "--instant needs --emulate: a real device needs its waits",
     .help = "with --emulate: account for every wait without sleeping",
     .flag = &CommandLine::instant},
    {.name = "--json",
     .goesWith = HasDocument,
     .misuse = "--json goes with list, info, version, verify or update",
     .help = "with list, info, version, verify or update: print one JSON\n"
             "document instead",
     .flag = &CommandLine::json},
    {.name = "--record",
     .argument = "FILE",
     .argumentIs = "a file name",
     .help = "write every exchange with the HID devices to FILE, one JSON\n"
             "object a line, to send with a problem report",
     .value = &CommandLine::recordFile},
    {.name = "--report",
     .help = "print the report box at the end of the run (verify: the request\n"
             "dump; list: each interface's capability report)",
     .flag = &CommandLine::report},
    {.name = "--verbose",
     .shortName = "-v",
     .help = "print each feature report sent (>) and read (<) in hex on\n"
             "standard error",
     .flag = &CommandLine::verbose},
    {.name = "--help", .shortName = "-h", .help = "show this help", .runs = CliCommand::Help},
    {.name = "--version", .help = "show the program's version", .runs = CliCommand::Version},
};

}  // namespace

std::span<const CliCommandEntry> CliCommands() { return kCommands; }

std::span<const CliOptionEntry> CliOptions() { return kOptions; }

const CliCommandEntry* FindCliCommand(CliCommand command) {
    for (const CliCommandEntry& entry : kCommands) {
        if (entry.command == command) return &entry;
    }
    // Help and Version have no row and end here, so a caller must allow for null.
    return nullptr;
}

const CliOptionEntry* FindCliOption(const std::string& name) {
    for (const CliOptionEntry& option : kOptions) {
        // Compares text and whole words only: neither --dev nor --device=X finds --device, which
        // is why TakeOption splits at '=' itself. Testing shortName first keeps a null pointer out
        // of the std::string comparison.
        if (name == option.name || (option.shortName && name == option.shortName)) return &option;
    }
    return nullptr;
}

}  // namespace korvane
