/*
 * Turns the argument list into a CommandLine, or refuses it with a one-line reason, and builds the
 * usage text. Both jobs walk the tables behind CliCommands() and CliOptions(). ParseCommandLine
 * reads the words left to right, offering each to TakeOption first, then taking it as the command,
 * then as a button of press. OptionMisuse waits until the last word is read, because an option may
 * stand before or after the command or option it depends on.
 */
#include "app/cli/command_line.h"

#include <cstdio>

#include "app/cli/command_line_table.h"
#include "app/dialog/korvane_dlg.h"
#include "core/number_text.h"

namespace korvane {

namespace {

std::optional<CliCommand> CommandNamed(const std::string& name) {
    for (const CliCommandEntry& command : CliCommands()) {
        // The plain start's entry has the name "", so it is passed over: an empty argument has to
        // end as an unknown command, not select it.
        if (*command.name && name == command.name) return command.command;
    }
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
    // The comma test has to come before the two parses: with npos, comma + 1 wraps to 0 and the
    // whole value would be read as the size.
    if (press.name != "get-feature" || comma == std::string::npos || !ParseListItem(value.substr(0, comma), id) ||
        !ParseListItem(value.substr(comma + 1), size)) {
        error = "bad button " + arg + " (only get-feature takes =ID,SIZE, such as get-feature=8,4)";
        return std::nullopt;
    }
    press.reportId = id;
    press.reportLength = size;
    return press;
}

// The option at args[i], "--name VALUE" or "--name=VALUE" for one that
// takes a value: nothing when no option is spelled so; otherwise the
// option, with its value taken (i moved past it) or the error set.
const CliOptionEntry* TakeOption(const std::vector<std::string>& args, size_t& i, CommandLine& line,
                                 std::string& error) {
    const std::string& arg = args[i];
    // The whole argument is looked up first and only a miss is split, at its first '=', so
    // --device=a=b gives the value "a=b".
    const CliOptionEntry* option = FindCliOption(arg);
    std::optional<std::string> attached;  // the VALUE of --name=VALUE
    if (const auto eq = arg.find('='); !option && eq != std::string::npos) {
        option = FindCliOption(arg.substr(0, eq));
        attached = arg.substr(eq + 1);
        if (option && !option->value) return nullptr;  // a switch takes no value
    }
    if (!option) return nullptr;
    if (option->flag) line.*option->flag = true;
    if (option->value) {
        std::optional<std::string>& value = line.*option->value;
        if (attached) {
            value = attached;
        } else {
            // The next word is taken whatever it looks like, so --device --json makes "--json" the
            // device. At the end of args there is no value, which the test below reports just as
            // it does an empty one.
            value = i + 1 < args.size() ? std::optional(args[++i]) : std::nullopt;
        }
        if (!value || value->empty()) error = std::string("option ") + option->name + " needs " + option->argumentIs;
    }
    return option;
}

bool Given(const CommandLine& line, const CliOptionEntry& option) {
    // Help and version have neither member pointer, so they count as not given here.
    return option.flag ? line.*option.flag : option.value && (line.*option.value).has_value();
}

// The usage error of the first option given where it does not go, or "".
std::string OptionMisuse(const CommandLine& line) {
    for (const CliOptionEntry& option : CliOptions()) {
        if (!Given(line, option)) continue;
        // An option with neither commands nor goesWith fits everywhere, so its misuse may stay
        // null while it has no needsOption. Any other option must set misuse, since it is returned
        // as a std::string.
        bool fits = option.commands.empty() && !option.goesWith;
        for (const CliCommand command : option.commands) fits = fits || command == line.command;
        if (option.goesWith) {
            const CliCommandEntry* entry = FindCliCommand(line.command);
            fits = fits || (entry && option.goesWith(*entry));
        }
        // Names in needsOption and excludes must be spelled as in the option table, because the
        // entry found is dereferenced at once.
        if (!fits || (option.needsOption && !Given(line, *FindCliOption(option.needsOption)))) return option.misuse;
        for (const char* other : option.excludes) {
            if (Given(line, *FindCliOption(other))) return option.excluded;
        }
    }
    return "";
}

// Where the usage's help starts: after a command's synopsis, after an
// option's name.
constexpr size_t kCommandHelpColumn = 41;
constexpr size_t kOptionHelpColumn = 17;

// Lines of help from column on, the first after the name in front of it
// when that leaves a space, else on a line of its own.
std::string HelpColumns(const std::string& front, size_t column, const std::string& help) {
    std::string text = front;
    // Strictly less, so at least one space parts name and help. The synopsis of press is 40
    // characters and gets one space before column 41; that of update with [--verify] is 42, so its
    // help moves to the next line.
    if (front.size() < column) {
        text.append(column - front.size(), ' ');
    } else {
        text += '\n';
        text.append(column, ' ');
    }
    for (const char c : help) {
        text += c;
        if (c == '\n') text.append(column, ' ');
    }
    return text + "\n";
}

std::string CommandLines() {
    std::string text;
    for (const CliCommandEntry& command : CliCommands()) {
        // Text is empty only for the first command. Both prefixes are 25 characters long, which
        // lines up the command names.
        std::string synopsis = text.empty() ? "Usage: korvane [OPTIONS] " : "       korvane [OPTIONS] ";
        synopsis += command.name;
        if (command.operands) synopsis = synopsis + " " + command.operands;
        for (const CliOptionEntry& option : CliOptions()) {
            // Without help and with exactly one command, an option shows up here; one without help
            // but with two commands would appear neither here nor under "Options:".
            if (!option.help && option.commands.size() == 1 && option.commands[0] == command.command) {
                synopsis = synopsis + " [" + option.name + "]";
            }
        }
        text += HelpColumns(synopsis, kCommandHelpColumn, command.help);
    }
    std::string alone;
    for (const CliOptionEntry& option : CliOptions()) {
        if (!option.runs) continue;
        alone += alone.empty() ? "" : " | ";
        alone += option.name;
    }
    return text + "       korvane " + alone + "\n";
}

std::string OptionLines() {
    std::string text;
    for (const CliOptionEntry& option : CliOptions()) {
        if (!option.help) continue;
        std::string name = "  ";
        if (option.shortName) name = name + option.shortName + ", ";
        name += option.name;
        if (option.argument) name = name + " " + option.argument;
        text += HelpColumns(name, kOptionHelpColumn, option.help);
    }
    return text;
}

}  // namespace

std::string UsageText() {
    std::string buttons;
    for (const auto& command : CKorvaneDlg::CommandTable()) {
        char line[96];
        std::snprintf(line, sizeof line, "  %-16s %-5d \"%s\"\n", command.name, command.id, command.caption);
        buttons += line;
    }
    return CommandLines() + "\nOptions:\n" + OptionLines() + "\n" +
           "Buttons for press (name, id, caption in the dialog):\n" + buttons +
           "  get-feature=ID,SIZE selects the report ID and size to read first (such as get-feature=8,4)\n"
           "\n"
           "Exit status: 0 on success, 1 when a failure was shown, 2 for a usage error.\n";
}

std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& args, std::string& error) {
    CommandLine line;
    bool commandGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (const CliOptionEntry* option = TakeOption(args, i, line, error)) {
            if (option->runs) {
                // Help and version override whatever follows them and skip the closing checks, so
                // press --help is accepted without a button. A wrong word before them has already
                // ended the parse.
                line.command = *option->runs;
                return line;
            }
            // Callers must pass in an empty error, because any text in it at this point is taken
            // as this option's failure.
            if (!error.empty()) return std::nullopt;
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
            // A flag of its own is needed, since line.command starts as PlainStart and cannot tell
            // whether a command word was read.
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
    error = OptionMisuse(line);
    if (!error.empty()) return std::nullopt;
    // Only list's document has room for the report box (each interface's
    // capabilities); info's holds them always.
    if (line.json && line.report && line.command != CliCommand::List && line.command != CliCommand::Info) {
        // OptionMisuse has already refused --json for commands without a document, so what ends
        // here is version, verify or update.
        error = "--report does not go with --json but for list (info --json has the capability report)";
        return std::nullopt;
    }
    return line;
}

}  // namespace korvane
