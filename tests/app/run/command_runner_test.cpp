// The runner's outcome of a run: a failure is what the commands showed as
// one (a failure message box, a closing line that did not succeed), never
// read back out of the texts they showed.
#include "app/run/command_runner.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "support/read_error.h"
#include "support/devices.h"
#include "support/recording_dialog_host.h"
#include "support/scripted_bootloader.h"
#include "image/version_marks.h"

namespace korvane {
namespace {

using testing::ScriptedBootloader;

TEST(RunSteps, ReturnsWhetherAFailureWasShownAndWhetherTheCommandAchievedItsAim) {
    struct Case {
        const char* name;
        emu::EmulatedDeviceConfig device;
        bool readFails;
        ButtonPress press;
        std::vector<std::string> messages;
        bool failureShown;
        std::optional<bool> achieved;
    };
    const ButtonPress readAnswer = {"get-feature", 8, 4};
    const ButtonPress write = {"write", std::nullopt, std::nullopt};
    const Case cases[] = {
        {"a successful read",
         ScriptedBootloader::Pen(),
         false,
         readAnswer,
         {"HidD_GetFeature OK"},
         false,
         std::nullopt},
        {"a failed read",
         ScriptedBootloader::Pen(),
         true,
         readAnswer,
         {testing::ReadErrorText(EIO, 8, 4)},
         true,
         std::nullopt},
        {"a write with nothing to do", ScriptedBootloader::Pen(), false, write, {}, false, true},
        // No message box, but the closing line says it did not succeed.
        {"a write to another interface",
         testing::PlainDevice(0, "emu/tarv", testing::SimpleCollection(0x0D, 0x04)),
         false,
         write,
         {},
         true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto config = c.device;
        config.failRead.always = c.readFails;
        ScriptedBootloader f(config);
        f.device->versionCharacter = '%';
        f.digitizer.m_nFwVersion = FW_VERSION_CURRENT;
        CKorvaneDlg dlg(f.services);
        const RunStep steps[] = {ButtonStep(c.press)};
        const RunOutcome outcome = RunSteps(dlg, steps);
        EXPECT_EQ(f.dialog.messages, c.messages);
        EXPECT_EQ(outcome.failureShown, c.failureShown);
        EXPECT_EQ(outcome.achieved, c.achieved);
    }
}

}  // namespace
}  // namespace korvane
