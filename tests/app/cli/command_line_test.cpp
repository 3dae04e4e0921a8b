/*
 * Checks how the parser turns a list of arguments into a command with its settings, or into no
 * result and an error text. Accepted lines are compared setting by setting. Refused lines are
 * compared by their exact text, so rewording an error means changing it here too.
 */
#include "app/cli/command_line.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Labels a failing case; an empty argument adds only its space, so "--emulate" and "" read as
// "--emulate ".
std::string Joined(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& arg : args) text += (text.empty() ? "" : " ") + arg;
    return text;
}

TEST(ParseCommandLine, OptionsGoBeforeOrAfterTheCommandAndTakeValuesEitherWay) {
    std::string error;
    // Both lines spell the same run: --device and --record each take their value once as the next
    // argument and once after an equals sign.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--device", "/dev/hidraw3", "update", "--verify", "--record=trace.jsonl", "-v"},
             {"-v", "--verify", "update", "--record", "trace.jsonl", "--device=/dev/hidraw3"}}) {
        SCOPED_TRACE(Joined(args));
        const std::optional<CommandLine> line = ParseCommandLine(args, error);
        ASSERT_TRUE(line) << error;
        EXPECT_EQ(line->command, CliCommand::Update);
        EXPECT_EQ(line->device, "/dev/hidraw3");
        EXPECT_EQ(line->recordFile, "trace.jsonl");
        EXPECT_TRUE(line->verifyAfterUpdate);
        EXPECT_TRUE(line->verbose);
        EXPECT_FALSE(line->json || line->report || line->instant || line->emulateDirectory);
    }
    const std::optional<CommandLine> line = ParseCommandLine({"--emulate=m", "--instant", "--json", "list"}, error);
    ASSERT_TRUE(line) << error;
    EXPECT_EQ(line->emulateDirectory, "m");
    EXPECT_TRUE(line->instant && line->json);
}

TEST(ParseCommandLine, HelpAndVersionAreTheWholeRunOnceReached) {
    std::string error;
    // Reading ends at -h, so the unknown --frob behind it goes unreported; when --frob comes
    // first, as below, it is refused before --help is reached.
    EXPECT_EQ(ParseCommandLine({"info", "--json", "-h", "--frob"}, error)->command, CliCommand::Help);
    EXPECT_EQ(ParseCommandLine({"--verify", "--version"}, error)->command, CliCommand::Version);
    EXPECT_FALSE(ParseCommandLine({"--frob", "--help"}, error));
    EXPECT_EQ(error, "unknown option --frob");
}

// A refusal names the first thing wrong as the line is read; of options in
// the wrong place, the first in the table's order.
TEST(ParseCommandLine, RefusesWithTheFirstReason) {
    // An empty value counts as a missing one. A command's missing operand comes before a misplaced
    // option: "--json press" asks for a button, and only with "ok" added is --json itself refused.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--json=1", "list"}, "unknown option --json=1"},
        {{"-v=1"}, "unknown option -v=1"},
        {{"--help=1"}, "unknown option --help=1"},
        {{"--device"}, "option --device needs a path, a name or an index"},
        {{"--record=", "info"}, "option --record needs a file name"},
        {{"--emulate", ""}, "option --emulate needs a directory"},
        {{"--verify", "--json", "--instant", "info"}, "--verify goes with update only (korvane update --verify)"},
        {{"--json", "--instant", "update"}, "--instant needs --emulate: a real device needs its waits"},
        {{"--emulate", "m", "--json", "press", "ok"}, "--json goes with list, info, version, verify or update"},
        {{"--json", "--report", "version"},
         "--report does not go with --json but for list (info --json has the capability report)"},
        {{"--json", "press"}, "press needs at least one button"},
    };
    for (const auto& [args, reason] : cases) {
        SCOPED_TRACE(Joined(args));
        // Fresh for each case, so that a reason left by the one before cannot pass the check.
        std::string error;
        EXPECT_FALSE(ParseCommandLine(args, error));
        EXPECT_EQ(error, reason);
    }
}

}  // namespace
}  // namespace korvane
