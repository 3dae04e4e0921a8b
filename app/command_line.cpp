#include "app/command_line.h"

#include "app/korvane_dlg.h"

namespace korvane {

namespace {

std::optional<CliCommand> CommandNamed(const std::string& name) {
    if (name == "info") return CliCommand::Info;
    if (name == "list") return CliCommand::List;
    if (name == "press") return CliCommand::Press;
    return std::nullopt;
}

}  // namespace

std::string UsageText() {
    std::string buttons;
    for (const auto& command : CKorvaneDlg::CommandTable()) {
        buttons += buttons.empty() ? "" : ", ";
        buttons += command.name;
    }
    return "Usage: korvane [OPTIONS]                 find the digitizer, write FW_Version.ini\n"
           "       korvane [OPTIONS] info            find the digitizer, print its capability report\n"
           "       korvane [OPTIONS] list            list every HID interface as discovery sees it\n"
           "       korvane [OPTIONS] press BUTTON... press buttons of the main dialog in order\n"
           "       korvane --help | --version\n"
           "\n"
           "Options:\n"
           "  --emulate DIR  use the emulated digitizer kept in DIR instead of the system's\n"
           "                 HID devices (DIR/devices.conf is created on first use)\n"
           "  --instant      with --emulate: account for every wait without sleeping\n"
           "  --report       print the report box at the end of the run\n"
           "  -h, --help     show this help\n"
           "  --version      show the program's version\n"
           "\n"
           "Buttons: " + buttons + "\n"
           "\n"
           "Exit status: 0 on success, 1 when a failure was shown, 2 for a usage error.\n";
}

std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& args, std::string& error) {
    CommandLine line;
    bool commandGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "-h" || arg == "--help") {
            line.command = CliCommand::Help;
            return line;
        }
        if (arg == "--version") {
            line.command = CliCommand::Version;
            return line;
        }
        if (arg == "--instant") {
            line.instant = true;
        } else if (arg == "--report") {
            line.report = true;
        } else if (arg == "--emulate" || arg.rfind("--emulate=", 0) == 0) {
            if (arg == "--emulate") {
                if (++i == args.size() || args[i].empty()) {
                    error = "option --emulate needs a directory";
                    return std::nullopt;
                }
                line.emulateDirectory = args[i];
            } else {
                line.emulateDirectory = arg.substr(std::string("--emulate=").size());
                if (line.emulateDirectory->empty()) {
                    error = "option --emulate needs a directory";
                    return std::nullopt;
                }
            }
        } else if (!arg.empty() && arg[0] == '-') {
            error = "unknown option " + arg;
            return std::nullopt;
        } else if (!commandGiven) {
            const std::optional<CliCommand> command = CommandNamed(arg);
            if (!command) {
                error = "unknown command " + arg;
                return std::nullopt;
            }
            line.command = *command;
            commandGiven = true;
        } else if (line.command == CliCommand::Press) {
            if (!CKorvaneDlg::FindCommand(arg)) {
                error = "unknown button " + arg;
                return std::nullopt;
            }
            line.buttons.push_back(arg);
        } else {
            error = "unexpected argument " + arg;
            return std::nullopt;
        }
    }
    if (line.command == CliCommand::Press && line.buttons.empty()) {
        error = "press needs at least one button";
        return std::nullopt;
    }
    if (line.instant && !line.emulateDirectory) {
        error = "--instant needs --emulate: a real device needs its waits";
        return std::nullopt;
    }
    return line;
}

}  // namespace korvane
