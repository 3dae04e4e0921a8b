// The command-line tests' fixture: the whole program run in a fresh working
// folder, as a user would in a shell, on an emulated machine.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/korvane_app.h"
#include "support/files.h"

namespace korvane::testing {

// Runs the program in a fresh working folder, as a user would in a shell.
class CommandLineTest : public ::testing::Test {
protected:
    CommandLineTest() : m_previous(std::filesystem::current_path()) { std::filesystem::current_path(work.Path()); }
    ~CommandLineTest() override { std::filesystem::current_path(m_previous); }

    int Run(std::vector<std::string> args) {
        out.str("");
        err.str("");
        return RunKorvane(args, out, err);
    }
    std::vector<std::string> Emulated(std::vector<std::string> rest) {
        // Never a real wait in a test.
        rest.insert(rest.begin(), {"--emulate", machine, "--instant"});
        return rest;
    }

    TempDir work;
    std::string machine = work / "machine";
    std::ostringstream out;
    std::ostringstream err;

private:
    std::filesystem::path m_previous;
};

}  // namespace korvane::testing
