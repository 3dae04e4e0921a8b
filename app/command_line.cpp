#include "app/command_line.h"


#include "app/korvane_dlg.h"
#include "core/number_text.h"

namespace korvane {

namespace {

std::optional<CliCommand> CommandNamed(const std::string& name) {
    if (name == "info") return CliCommand::Info;
    if (name == "list") return CliCommand::List;
    if (name == "press") return CliCommand::Press;
    if (name == "version") return CliCommand::VersionCheck;
    if (name == "update") return CliCommand::Update;
    if (name == "verify") return CliCommand::Verify;
    return std::nullopt;
}

bool ParseListItem(const std::string& text, int& value) {
    // Any number that fits; the command says which items its lists offer.
    const std::optional<uint32_t> number = ParseNumber(text, 0x7FFFFFFF);
    if (number) value = static_cast<int>(*number);
    return number.has_value();
}

// "get-feature=ID,SIZE" or a plain button name.
std::optional<ButtonPress> ParseButton(const std::string& arg, std::string& error) {
    ButtonPress press;
    const auto eq = arg.find('=');
    press.name = arg.substr(0, eq);
    if (!CKorvaneDlg::FindCommand(press.name)) {
        error = "unknown button " + press.name;
        return std::nullopt;
    }
    if (eq == std::string::npos) return press;
    const std::string value = arg.substr(eq + 1);
    const auto comma = value.find(',');
    int id = 0;
    int size = 0;
    if (press.name != "get-feature" || comma == std::string::npos || !ParseListItem(value.substr(0, comma), id) ||
        !ParseListItem(value.substr(comma + 1), size)) {
        error = "bad button " + arg + " (only get-feature takes =ID,SIZE, such as get-feature=8,4)";
        return std::nullopt;
    }
    press.reportId = id;
    press.reportLength = size;
    return press;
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
           "       korvane [OPTIONS] version         check whether the bootloader and firmware are current\n"
           "       korvane [OPTIONS] update [--verify]\n"
           "                                         write the built-in bootloader and firmware as needed;\n"
           "                                         --verify: then wait for the device and verify it\n"
           "       korvane [OPTIONS] verify          have the device compare its firmware with the built-in one\n"
           "       korvane [OPTIONS] press BUTTON... press buttons of the main dialog in order\n"
           "       korvane --help | --version\n"
           "\n"
           "Options:\n"
           "  --emulate DIR  use the emulated digitizer kept in DIR instead of the system's\n"
           "                 HID devices (DIR/devices.conf is created on first use)\n"
           "  --instant      with --emulate: account for every wait without sleeping\n"
           "  --report       print the report box at the end of the run (verify: the request dump)\n"
           "  -h, --help     show this help\n"
           "  --version      show the program's version\n"
           "\n"
           "Buttons: " + buttons + "\n"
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
            std::optional<ButtonPress> press = ParseButton(arg, error);
            if (!press) return std::nullopt;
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
    if (line.verifyAfterUpdate && line.command != CliCommand::Update) {
        error = "--verify goes with update only (korvane update --verify)";
        return std::nullopt;
    }
    if (line.instant && !line.emulateDirectory) {
        error = "--instant needs --emulate: a real device needs its waits";
        return std::nullopt;
    }
    return line;
}

}  // namespace korvane
