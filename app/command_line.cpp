/*
 * Reads the program's arguments into a CommandLine and supplies the usage text, with the commands
 * and options written out by hand. ParseCommandLine compares each word with the switches, tries
 * OptionValue for the options that take a value, then takes the word as the command or, after
 * press, as a button for ParseButton. Rules that tie options to commands or to each other are
 * checked once every word is read, so their order on the command line does not matter. A new
 * option has to be added both to that chain and to the literal text in UsageText.
 */
#include "app/command_line.h"

#include <cstdio>

#include "app/korvane_dlg.h"
#include "core/number_text.h"

namespace korvane {

namespace {

std::optional<CliCommand> CommandNamed(const std::string& name) {
    if (name == "info") return CliCommand::Info;
    if (name == "list") return CliCommand::List;
    if (name == "press") return CliCommand::Press;
    // The word version gives VersionCheck, while the option --version gives Version in
    // ParseCommandLine.
    if (name == "version") return CliCommand::VersionCheck;
    if (name == "update") return CliCommand::Update;
    if (name == "verify") return CliCommand::Verify;
    return std::nullopt;
}

bool ParseListItem(const std::string& text, int& value) {
    // Any number that fits; the command says which items its lists offer.
    const std::optional<uint32_t> number = ParseNumber(text, 0x7FFFFFFF);
    // The limit passed above is the largest 32-bit int, so the cast keeps the number as it is. On
    // failure value is left untouched.
    if (number) value = static_cast<int>(*number);
    return number.has_value();
}

// "get-feature=ID,SIZE" or a plain button name.
std::optional<ButtonPress> ParseButton(const std::string& arg, std::string& error) {
    ButtonPress press;
    const auto eq = arg.find('=');
    press.name = arg.substr(0, eq);
    // The name is checked before the value, so foo=1 is reported as an unknown button foo and not
    // as a bad value.
    if (!CKorvaneDlg::FindCommand(press.name)) {
        error = "unknown button " + press.name;
        return std::nullopt;
    }
    if (eq == std::string::npos) return press;
    const std::string value = arg.substr(eq + 1);
    const auto comma = value.find(',');
    int id = 0;
    int size = 0;
    // For get-feature=8,4 the value is "8,4" and comma is 1, so id becomes 8 and size 4. A bare
    // get-feature has returned above, with both items unset.
    if (press.name != "get-feature" || comma == std::string::npos || !ParseListItem(value.substr(0, comma), id) ||
        !ParseListItem(value.substr(comma + 1), size)) {
        error = "bad button " + arg + " (only get-feature takes =ID,SIZE, such as get-feature=8,4)";
        return std::nullopt;
    }
    press.reportId = id;
    press.reportLength = size;
    return press;
}

// "--name VALUE" or "--name=VALUE" at args[i]: true when it is this option,
// with the value taken (i moved past it) or the error set.
bool OptionValue(const std::vector<std::string>& args, size_t& i, const std::string& name, const char* what,
                 std::optional<std::string>& value, std::string& error) {
    // A reference to the option's own word, so it still means that word after i has moved on to
    // the value.
    const std::string& arg = args[i];
    if (arg == name) {
        value = i + 1 < args.size() ? std::optional(args[++i]) : std::nullopt;
    } else if (arg.rfind(name + "=", 0) == 0) {
        // Skips the name and one '=', so --record=a=b gives "a=b" and --record= gives an empty
        // value, refused below.
        value = arg.substr(name.size() + 1);
    } else {
        return false;
    }
    if (!value || value->empty()) error = "option " + name + " needs " + what;
    // True even when error is set: the matching option ends the || chain in ParseCommandLine,
    // which then looks at error.
    return true;
}

}  // namespace

std::string UsageText() {
    std::string buttons;
    for (const auto& command : CKorvaneDlg::CommandTable()) {
        char line[96];
        // The buffer holds 95 characters and the terminator. With a name of up to 16 characters
        // and an id of up to 5, the layout takes 28 and leaves 67 for the caption; snprintf would
        // cut a longer line and its newline with it.
        std::snprintf(line, sizeof line, "  %-16s %-5d \"%s\"\n", command.name, command.id, command.caption);
        buttons += line;
    }
    // The columns are spaced by hand: help starts at column 41 after a command and at column 17
    // after an option.
    return "Usage: korvane [OPTIONS]                 find the digitizer, write FW_Version.ini\n"
           "       korvane [OPTIONS] info            find the digitizer, print its capability report\n"
           "       korvane [OPTIONS] list            list every HID interface as discovery sees it\n"
           "       korvane [OPTIONS] version         check whether the bootloader and firmware are current\n"
           "       korvane [OPTIONS] update [--verify]\n"
           "                                         write the built-in bootloader and firmware as needed;\n"
           "                                         --verify: then wait for the device and verify it\n"
           "       korvane [OPTIONS] verify          have the device compare its firmware with the built-in one\n"
           "       korvane [OPTIONS] press BUTTON... press buttons of the main dialog in order\n"
           "       korvane --help | --version\n"
           "\n"
           "Options:\n"
           "  --device PATH  consider only the HID interface with this path, or with this\n"
           "                 index as korvane list shows it\n"
           "  --emulate DIR  use the emulated digitizer kept in DIR instead of the system's\n"
           "                 HID devices (DIR/devices.conf is created on first use)\n"
           "  --instant      with --emulate: account for every wait without sleeping\n"
           "  --json         with list, info or version: print one JSON document instead\n"
           "  --record FILE  write every exchange with the HID devices to FILE, one JSON\n"
           "                 object a line, to send with a problem report\n"
           "  --report       print the report box at the end of the run (verify: the request\n"
           "                 dump; list: each interface's capability report)\n"
           "  -v, --verbose  print each feature report sent (>) and read (<) in hex on\n"
           "                 standard error\n"
           "  -h, --help     show this help\n"
           "  --version      show the program's version\n"
           "\n"
           "Buttons for press (name, id, caption in the dialog):\n" +
           buttons +
           "  get-feature=ID,SIZE selects the report ID and size to read first (such as get-feature=8,4)\n"
           "\n"
           "Exit status: 0 on success, 1 when a failure was shown, 2 for a usage error.\n";
}

std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& args, std::string& error) {
    CommandLine line;
    bool commandGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "-h" || arg == "--help") {
            // Returns before the closing checks, so --instant --help is accepted without
            // --emulate, while an unknown word ahead of --help is still refused.
            line.command = CliCommand::Help;
            return line;
        }
        if (arg == "--version") {
            line.command = CliCommand::Version;
            return line;
        }
        if (arg == "--instant") {
            line.instant = true;
        } else if (arg == "--verify") {
            line.verifyAfterUpdate = true;
        } else if (arg == "--report") {
            line.report = true;
        } else if (arg == "--json") {
            line.json = true;
        } else if (arg == "-v" || arg == "--verbose") {
            line.verbose = true;
        } else if (OptionValue(args, i, "--emulate", "a directory", line.emulateDirectory, error) ||
                   OptionValue(args, i, "--device", "a path or an index", line.device, error) ||
                   OptionValue(args, i, "--record", "a file name", line.recordFile, error)) {
            if (!error.empty()) return std::nullopt;
        } else if (!arg.empty() && arg[0] == '-') {
            // A switch given a value ends here too, since --json=1 equals none of the words
            // compared above. So does a lone "-".
            error = "unknown option " + arg;
            return std::nullopt;
        } else if (!commandGiven) {
            const std::optional<CliCommand> command = CommandNamed(arg);
            if (!command) {
                error = "unknown command " + arg;
                return std::nullopt;
            }
            line.command = *command;
            // From here on a further plain word is a button after press and an error after any
            // other command.
            commandGiven = true;
        } else if (line.command == CliCommand::Press) {
            std::optional<ButtonPress> press = ParseButton(arg, error);
            if (!press) return std::nullopt;
            // Order and repeats are kept, so a button named twice is stored twice.
            line.buttons.push_back(std::move(*press));
        } else {
            error = "unexpected argument " + arg;
            return std::nullopt;
        }
    }
    if (line.command == CliCommand::Press && line.buttons.empty()) {
        error = "press needs at least one button";
        return std::nullopt;
    }
    // The first rule broken is the one reported: info --verify --instant names --verify, not the
    // missing --emulate.
    if (line.verifyAfterUpdate && line.command != CliCommand::Update) {
        error = "--verify goes with update only (korvane update --verify)";
        return std::nullopt;
    }
    if (line.instant && !line.emulateDirectory) {
        error = "--instant needs --emulate: a real device needs its waits";
        return std::nullopt;
    }
    // The plain start is not among these, so --json without a command is refused.
    const bool jsonCommand = line.command == CliCommand::List || line.command == CliCommand::Info ||
                             line.command == CliCommand::VersionCheck;
    if (line.json && !jsonCommand) {
        error = "--json goes with list, info or version";
        return std::nullopt;
    }
    // The test above leaves list, info and version with --json, so version is the one still to
    // refuse; the other two may have --report as well.
    if (line.json && line.report && line.command == CliCommand::VersionCheck) {
        error = "--report does not go with version --json (info --json has the capability report)";
        return std::nullopt;
    }
    return line;
}

}  // namespace korvane
