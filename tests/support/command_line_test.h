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

// How a verify of a device that holds the built-in firmware ends.
inline const std::string kVerifiedEnd =
    "769 / 769 \nVerified: the device found all 769 of 769 blocks equal to the built-in firmware 0x2309.\n";
// The closing lines of a version check before and after an update.
inline const std::string kUpdateDueLine =
    "Update due: the device has the bootloader 24 and the firmware 0x2307; korvane update would write the bootloader "
    "and the firmware 0x2309.\n";
inline const std::string kCurrentLine =
    "Current: the device has the bootloader 25 and the firmware 0x2309; korvane update has nothing to write.\n";

inline bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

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
