// The shell completions, the manual page and the README spell the command
// line out by hand; here they are held to the table the parser and the
// usage text are made from. A command, option or button missing or extra
// in any of them, or an option that takes a value where the table says it
// does not, fails.
#include "app/cli/command_line_table.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "app/dialog/korvane_dlg.h"
#include "support/files.h"

namespace korvane {
namespace {

using Names = std::set<std::string>;

std::string SourceFile(const std::string& path) {
    const std::string text = testing::ReadFile(std::string(KORVANE_SOURCE_TREE) + "/" + path);
    EXPECT_FALSE(text.empty()) << path;
    return text;
}

// The lines after the first line holding `from` up to the next line
// holding `to`, or "" when there is no such part.
std::string Between(const std::string& text, const std::string& from, const std::string& to) {
    std::istringstream lines(text);
    std::string part;
    bool in = false;
    for (std::string line; std::getline(lines, line);) {
        if (in && line.find(to) != std::string::npos) return part;
        if (in) part += line + "\n";
        in = in || line.find(from) != std::string::npos;
    }
    return "";
}

// Every match of pattern, line by line: its groups joined by spaces.
Names Matches(const std::string& text, const std::string& pattern) {
    const std::regex re(pattern);
    std::istringstream lines(text);
    Names found;
    for (std::string line; std::getline(lines, line);) {
        for (auto m = std::sregex_iterator(line.begin(), line.end(), re); m != std::sregex_iterator(); ++m) {
            std::string groups = (*m)[1].str();
            for (size_t i = 2; i < m->size(); ++i) groups.append(" ").append((*m)[i].str());
            found.insert(groups);
        }
    }
    return found;
}

// The words of the one list that pattern finds.
Names Words(const std::string& text, const std::string& pattern) {
    const Names lists = Matches(text, pattern);
    EXPECT_EQ(lists.size(), 1u) << pattern;
    Names words;
    std::istringstream list(lists.empty() ? "" : *lists.begin());
    for (std::string word; list >> word;) words.insert(word);
    return words;
}

// What the tables say, spelled as the documents spell it.
struct TableNames {
    Names commands;  // the named ones; the plain start has none
    Names options;   // every spelling, long and short
    Names longOptions;
    Names valueOptions;  // those that take a value
    Names runOptions;    // those that are the whole run (--help, --version)
    Names anyCommand;    // those that go with every command, or with several
    Names oneCommand;    // "OPTION COMMAND": an option of one command
    Names buttons;       // "NAME ID"
};

TableNames Table() {
    TableNames t;
    std::map<CliCommand, std::string> names;
    for (const CliCommandEntry& command : CliCommands()) {
        names[command.command] = command.name;
        if (*command.name) t.commands.insert(command.name);
    }
    for (const CliOptionEntry& option : CliOptions()) {
        t.options.insert(option.name);
        t.longOptions.insert(option.name);
        if (option.shortName) t.options.insert(option.shortName);
        if (option.value) t.valueOptions.insert(option.name);
        if (option.runs) t.runOptions.insert(option.name);
        if (option.commands.size() == 1) {
            t.oneCommand.insert(option.name + (" " + names.at(option.commands[0])));
        } else {
            t.anyCommand.insert(option.name);
        }
    }
    for (const CKorvaneDlg::Command& button : CKorvaneDlg::CommandTable()) {
        t.buttons.insert(std::string(button.name) + " " + std::to_string(button.id));
    }
    return t;
}

TEST(CommandLineTable, NamesEachCommandAndOptionOnceAndSaysHowEachIsMisused) {
    Names commands;
    for (const CliCommandEntry& command : CliCommands()) {
        SCOPED_TRACE(command.name);
        EXPECT_TRUE(commands.insert(command.name).second);
        EXPECT_TRUE(command.help && *command.help);
    }
    Names options;
    for (const CliOptionEntry& option : CliOptions()) {
        SCOPED_TRACE(option.name);
        EXPECT_TRUE(options.insert(option.name).second);
        if (option.shortName) {
            EXPECT_TRUE(options.insert(option.shortName).second);
        }
        EXPECT_EQ(FindCliOption(option.name), &option);
        // One effect; a value has a name in the usage and an error when missing.
        EXPECT_EQ((option.flag != nullptr) + (option.value != nullptr) + option.runs.has_value(), 1);
        EXPECT_EQ(option.argument != nullptr, option.value != nullptr);
        EXPECT_EQ(option.argumentIs != nullptr, option.value != nullptr);
        // Whatever restricts it has an error that says so; one left out of
        // the options' help is shown beside its one command.
        EXPECT_EQ(option.misuse != nullptr, !option.commands.empty() || option.goesWith || option.needsOption);
        if (option.needsOption) {
            EXPECT_NE(FindCliOption(option.needsOption), nullptr);
        }
        if (!option.help) {
            EXPECT_EQ(option.commands.size(), 1u);
        }
    }
}

TEST(CommandLineTable, TheBashCompletionOffersEachCommandAndOption) {
    const TableNames table = Table();
    const std::string bash = SourceFile("completions/korvane.bash");
    EXPECT_EQ(Words(bash, R"re(compgen -W "([a-z][a-z ]*)")re"), table.commands);
    EXPECT_EQ(Words(bash, R"re(local options="([^"]*)")re"), table.anyCommand);
    Names oneCommand;
    const std::string addedFor = R"re(\[\[ \$command == ([a-z-]+) \]\] && options\+=" (--[a-z-]+)")re";
    for (const std::string& added : Matches(bash, addedFor)) {
        const auto space = added.find(' ');
        oneCommand.insert(added.substr(space + 1) + " " + added.substr(0, space));
    }
    EXPECT_EQ(oneCommand, table.oneCommand);
    // The word after an option that takes a value is that value, not the
    // command: both places that know which options take one.
    EXPECT_EQ(Matches(Between(bash, "case $prev in", "esac"), R"(^\s*(--[a-z-]+)\)$)"), table.valueOptions);
    Names skipped;
    for (const std::string& cases : Matches(bash, R"(^\s*(.*)\) \(\(i\+\+\)\) ;;$)")) {
        skipped.merge(Matches(cases, R"((--[a-z-]+))"));
    }
    EXPECT_EQ(skipped, table.valueOptions);
}

TEST(CommandLineTable, TheZshCompletionOffersEachCommandAndOption) {
    const TableNames table = Table();
    const std::string zsh = SourceFile("completions/_korvane");
    const std::string arguments = Between(zsh, "_arguments -C", "->command");
    EXPECT_EQ(Matches(arguments, R"([ '{,()](--?[a-z][a-z-]*))"), table.options);
    EXPECT_EQ(Matches(arguments, R"('(--[a-z-]+)=\[)"), table.valueOptions);
    // Those that are the whole run exclude every other word.
    Names alone;
    for (const std::string& spec : Matches(arguments, R"('\(- \*\)'?(\{[^}]*\}|--[a-z-]+))")) {
        alone.merge(Matches(spec, R"((--[a-z-]+))"));
    }
    EXPECT_EQ(alone, table.runOptions);
    EXPECT_EQ(Matches(Between(zsh, "commands=(", ")"), R"(^\s*'([a-z-]+):)"), table.commands);
}

TEST(CommandLineTable, TheManualPageDescribesEachCommandOptionAndButton) {
    const TableNames table = Table();
    const std::string page = SourceFile("doc/korvane.1");
    const std::string commands = Between(page, ".Sh COMMANDS", ".Sh ");
    const std::string options = Between(page, ".Sh OPTIONS", ".Sh ");
    EXPECT_EQ(Matches(commands, R"(^\.It Cm ([a-z-]+))"), table.commands);
    // The options at the head of an item; mdoc's Fl writes the first dash.
    Names described;
    for (const std::string& item : Matches(commands + options, R"(^(\.It .*))")) {
        for (const std::string& name : Matches(item, R"(Fl (-?[a-z][a-z-]*))")) described.insert("-" + name);
    }
    EXPECT_EQ(described, table.options);
    Names withValue;
    for (const std::string& name : Matches(options, R"(^\.It Fl (-[a-z-]+) Ar )")) withValue.insert("-" + name);
    EXPECT_EQ(withValue, table.valueOptions);
    EXPECT_EQ(Matches(Between(page, ".Sh BUTTONS", ".Sh "), R"(^\.It Cm ([a-z-]+).* Ta ([0-9]+) Ta )"), table.buttons);
}

TEST(CommandLineTable, TheReadmeShowsEachCommandOptionAndButton) {
    const TableNames table = Table();
    const std::string readme = SourceFile("README.md");
    const std::string use = Between(readme, "## Using it", "describes them all");
    EXPECT_EQ(Matches(use, R"(^    korvane \[OPTIONS\] ([a-z-]+))"), table.commands);
    // Every option by its long name; the manual page has the short ones.
    EXPECT_EQ(Matches(use, R"((?:^|[ `/\[])(--[a-z][a-z-]*))"), table.longOptions);
    EXPECT_EQ(Matches(Between(readme, "Buttons for `press`", "##"), R"(^\| `([a-z-]+)[^`]*` \| ([0-9]+) \|)"),
              table.buttons);
}

}  // namespace
}  // namespace korvane
