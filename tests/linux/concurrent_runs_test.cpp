// Real korvane processes at once on one machine folder, as a user's shell
// scripts (or two terminals) start them.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "app/korvane_app.h"
#include "emu/devices_conf.h"
#include "linux/child_process.h"
#include "support/command_line_test.h"
#include "support/files.h"

namespace korvane {
namespace {

using testing::ChildProcess;
using testing::ChildResult;
using testing::ReadFile;
using testing::TempDir;

class ConcurrentRunsTest : public ::testing::Test {
protected:
    // Starts `korvane --emulate MACHINE --instant ARGS...` as a process of
    // its own, in a working folder of its own.
    ChildProcess Start(std::vector<std::string> args) {
        const std::string folder = work / ("run" + std::to_string(++m_runs));
        std::filesystem::create_directory(folder);
        args.insert(args.begin(), {"--emulate", machine, "--instant"});
        return testing::StartChild([folder, args](std::ostream& out, std::ostream& err) {
            if (chdir(folder.c_str()) != 0) return 3;
            return RunKorvane(args, out, err);
        });
    }
    ChildResult Run(std::vector<std::string> args) { return testing::WaitFor(Start(std::move(args))); }

    std::string LockLine() const {
        return "korvane: another korvane is driving the device (it holds " + machine +
               "/korvane.lock); wait for it to finish\n";
    }

    TempDir work;
    std::string machine = work / "machine";

private:
    int m_runs = 0;
};

// The one that gets the machine first drives it; the others are told so.
// Nobody trips over a half-made folder or another's temporary file.
TEST_F(ConcurrentRunsTest, ManyFirstUsesOfOneNewFolderAtOnce) {
    std::vector<ChildProcess> runs;
    for (int i = 0; i < 100; ++i) runs.push_back(Start({}));
    int drove = 0;
    for (ChildProcess& run : runs) {
        const ChildResult result = testing::WaitFor(run);
        if (result.exitCode == 0) {
            ++drove;
            EXPECT_EQ(result.err, "");
        } else {
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_EQ(result.err, LockLine());
        }
    }
    EXPECT_GE(drove, 1);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(machine)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"device0.flash", "device0.state", "devices.conf", "korvane.lock"}));
    EXPECT_EQ(ReadFile(machine + "/devices.conf"), emu::DefaultDevicesConf());
    EXPECT_EQ(Run({"version"}).out, "BOOTLOADER Ver. 24 \nFW Ver. 0x2307\nUpdate FW \n" + testing::kUpdateDueLine);
}

// A verify or version check started right after an update either is
// turned away or sees what the update left: never a state from before it.
TEST_F(ConcurrentRunsTest, AnUpdateFollowedAtOnceByAnotherRunIsNeverUndone) {
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        std::filesystem::remove_all(machine);
        ASSERT_EQ(Run({}).exitCode, 0);
        ChildProcess update = Start({"update"});
        ChildProcess next = Start({round % 2 ? "verify" : "version"});
        const ChildResult updated = testing::WaitFor(update);
        testing::WaitFor(next);
        const std::string state = ReadFile(machine + "/device0.state");
        if (updated.exitCode == 0) {
            EXPECT_EQ(state,
                      "mode = firmware\nenumerated = firmware\nunlocked = 0\nupdate-complete = 1\n"
                      "version = 0x2309\n");
            EXPECT_EQ(Run({"version"}).out,
                      "BOOTLOADER Ver. 25 \nFW Ver. 0x2309\nCorrect\nClose \n" + testing::kCurrentLine);
        } else {
            // The other run had the machine: the update was turned away.
            EXPECT_EQ(updated.err, LockLine());
            EXPECT_NE(state.find("version = 0x2307"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace korvane
