#include "app/console/console_dialog_host.h"

#include <gtest/gtest.h>

#include <sstream>

#include "app/console/progress_line.h"
#include "core/control_ids.h"
#include "support/terminal_screen.h"

namespace korvane {
namespace {

using testing::TerminalScreen;

// A redrawn line never reaches the terminal's last column: what gives way
// is the end of the status text, then the bar; the name, the percentage and
// the stage stay while there is room for them.
TEST(ProgressLine, FitsTheWidthGivingWayFromTheEnd) {
    const ProgressLineParts update = {"", 0, 45, Phase::WritingFirmware, "Update 2309h FW 344 / 770"};
    const ProgressLineParts bench = {"emu/slot0", 9, 45, Phase::WritingFirmware, "Update 2309h FW 344 / 770"};
    struct Case {
        const ProgressLineParts& parts;
        int width;
        std::string line;
    };
    const Case cases[] = {
        {update, 120, " 45% [#########...........] writing the firmware: Update 2309h FW 344 / 770"},
        {update, 80, " 45% [#########...........] writing the firmware: Update 2309h FW 344 / 770"},
        {update, 60, " 45% [########...........] writing the firmware: Update 230"},
        {update, 40, " 45% writing the firmware: Update 2309h"},
        {bench, 80, "emu/slot0   45% [#########...........] writing the firmware: Update 2309h FW 34"},
        {bench, 60, "emu/slot0   45% [###.....] writing the firmware: Update 230"},
        {bench, 40, "emu/slot0   45% writing the firmware"},
        {bench, 20, "emu/slot0   45% wri"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const std::string line = ProgressLine(c.parts, c.width);
        EXPECT_EQ(line, c.line);
        EXPECT_LT(DisplayColumns(line), static_cast<size_t>(c.width));
    }
    EXPECT_EQ(ProgressLine({"", 0, 100, std::nullopt, ""}, 80), "100% [####################]");
    EXPECT_EQ(ProgressLine({"", 0, std::nullopt, std::nullopt, "BOOTLOADER Ver. 24"}, 80), "BOOTLOADER Ver. 24");
    EXPECT_EQ(CutToColumns("gr\xc3\xbc\xc3\x9f"
                           "e",
                           4),
              "gr\xc3\xbc\xc3\x9f");
    EXPECT_EQ(OneLine("BOOTLOADER Ver. 24 \r\nFW Ver. 0x2307 "), "BOOTLOADER Ver. 24  FW Ver. 0x2307");
}

// Into a pipe every status text is a line as it was set; a message goes to
// standard error.
TEST(ConsoleDialogHost, IntoAPipeEveryStatusTextIsALine) {
    std::ostringstream out, err;
    {
        ConsoleDialogHost host(out, err);
        host.Plan({{{Phase::WritingFirmware, 100}}});
        host.BeginPhase(Phase::WritingFirmware);
        host.SetItemText(IDC_STATUS_TEXT, "Erase Sector 0 ");
        host.ShowProgress("1 / 2 ", 1, 2);
        host.SetItemText(IDC_STATUS_TEXT, "BOOTLOADER Ver. 25 \r\nFW Ver. 0x2309");
        host.ShowMessage("Write Fail");
        host.ShowOutcome("Update complete: ...", true);
    }
    EXPECT_EQ(out.str(), "Erase Sector 0 \n1 / 2 \nBOOTLOADER Ver. 25 \nFW Ver. 0x2309\nUpdate complete: ...\n");
    EXPECT_EQ(err.str(), "korvane: Write Fail\n");
}

TEST(ConsoleDialogHost, MessagesGoToStandardErrorAndOnlyStatusTextsToOutput) {
    std::ostringstream out, err;
    ConsoleDialogHost host(out, err);
    host.ShowSuccessMessage("HidD_GetFeature OK");
    host.ShowHint("no permission to open /dev/hidraw0: ...");
    host.ShowMessage("Device Not Found .");
    host.SetItemText(IDC_REPORT_BOX, "not printed as it changes");
    host.SetItemText(IDC_STATUS_TEXT, "");
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(),
              "korvane: HidD_GetFeature OK\nkorvane: no permission to open /dev/hidraw0: ...\n"
              "korvane: Device Not Found .\n");
}

// The events of an update with its verify, as the procedures send them, and
// two failures met on the way.
void PlayAnUpdateAndItsVerify(ConsoleDialogHost& host) {
    const std::vector<PhaseWork> update = {{Phase::StartingBootloader, 100},
                                           {Phase::Erasing, 1000},
                                           {Phase::WritingFirmware, 8000},
                                           {Phase::Restarting, 100}};
    const std::vector<PhaseWork> verify = {{Phase::Verifying, 1000}};
    host.Plan({update, {{Phase::AwaitingDevice, 500}}, verify});
    host.BeginPhase(Phase::StartingBootloader);
    host.SetItemText(IDC_STATUS_TEXT, "BOOTLOADER Ver. 25 \r\nFW Ver. 0x2307");
    host.BeginPhase(Phase::Erasing);
    host.SetItemText(IDC_STATUS_TEXT, "pGetFeature[0] = 0x8 , pGetFeature[1] = 0x6 , pGetFeature[2] = 0x0");
    host.SetItemText(IDC_STATUS_TEXT, "Erase Sector 3 ");
    host.AdvancePhase(1, 2);
    host.AdvancePhase(2, 2);
    host.BeginPhase(Phase::WritingFirmware);
    for (int i = 1; i <= 767; ++i) {
        host.ShowProgress("Update 2309h FW " + std::to_string(i) + " / 770 ", i, 770);
        if (i == 300 || i == 301) host.ShowMessage("HidD_SetFeature Error");
    }
    host.BeginPhase(Phase::Restarting);
    host.ShowOutcome("Update complete.", true);
    host.BeginPhase(Phase::AwaitingDevice);
    host.BeginPhase(Phase::Verifying);
    for (int i = 1; i <= 769; ++i) host.ShowProgress(std::to_string(i) + " / 769 ", i, 769);
    host.ShowOutcome("Verified.", true);
}

// On a terminal an update shows one line for the whole command, whatever
// the width: what stays is the messages, the closing lines and that line,
// at 100% once the command has achieved its outcome.
TEST(ConsoleDialogHost, OnATerminalTheCommandKeepsOneLineThatFits) {
    for (const int width : {40, 60, 80, 120}) {
        SCOPED_TRACE(width);
        std::ostringstream bytes;
        {
            ConsoleDialogHost host(bytes, bytes, TerminalView{true, [width] { return width; }});
            PlayAnUpdateAndItsVerify(host);
            EXPECT_EQ(host.Percent(), 100);
        }
        TerminalScreen screen(static_cast<size_t>(width));
        screen.Write(bytes.str());
        EXPECT_FALSE(screen.Wrapped());
        EXPECT_EQ(screen.Unknown(), "");
        const std::vector<std::string> rows = screen.Rows();
        ASSERT_EQ(rows.size(), 5u) << bytes.str();
        EXPECT_EQ(rows[0], "korvane: HidD_SetFeature Error");
        EXPECT_EQ(rows[1], "korvane: (the same message 1 more time)");
        EXPECT_EQ(rows[2], "Update complete.");
        EXPECT_EQ(rows[3].substr(0, 5), "100% ");
        EXPECT_EQ(rows[4], "Verified.");
    }
}

// The percentage moves only forward through the stages, and the stage and
// the last status text stand beside it while it does.
TEST(ConsoleDialogHost, TheCommandsLineShowsItsShareStageAndStatus) {
    std::ostringstream bytes;
    ConsoleDialogHost host(bytes, bytes, TerminalView{true, [] { return 80; }});
    host.Plan({{{Phase::Erasing, 1000}, {Phase::WritingFirmware, 3000}}});
    host.BeginPhase(Phase::Erasing);
    host.SetItemText(IDC_STATUS_TEXT, "Era8se Sector 4 ");
    host.AdvancePhase(1, 2);
    TerminalScreen screen(80);
    screen.Write(bytes.str());
    EXPECT_EQ(screen.Rows(),
              std::vector<std::string>{" 12% [##..................] erasing the flash: Era8se Sector 4"});
    host.BeginPhase(Phase::WritingFirmware);
    host.ShowProgress("Update 2309h FW 385 / 770 ", 385, 770);
    TerminalScreen again(80);
    again.Write(bytes.str());
    EXPECT_EQ(again.Rows(),
              std::vector<std::string>{" 62% [############........] writing the firmware: Update 2309h FW 385 / 770"});
}

// With every text asked for (-v), each status text is a line labelled with
// its stage, and progress redraws one line that fits.
TEST(ConsoleDialogHost, WithEveryTextEachStatusTextIsALineOfItsStage) {
    std::ostringstream bytes;
    {
        ConsoleDialogHost host(bytes, bytes, TerminalView{true, [] { return 60; }}, true);
        host.Plan({{{Phase::Erasing, 1000}, {Phase::WritingFirmware, 3000}}});
        host.BeginPhase(Phase::Erasing);
        host.SetItemText(IDC_STATUS_TEXT, "unLock OK");
        host.BeginPhase(Phase::WritingFirmware);
        for (int i = 1; i <= 770; ++i) host.ShowProgress("Update 2309h FW " + std::to_string(i) + " / 770 ", i, 770);
        host.ShowOutcome("Update complete.", true);
    }
    TerminalScreen screen(60);
    screen.Write(bytes.str());
    EXPECT_FALSE(screen.Wrapped());
    EXPECT_EQ(screen.Rows(), (std::vector<std::string>{"[erasing the flash] unLock OK",
                                                       "100% [###################] writing the firmware: Update 230",
                                                       "Update complete."}));
}

// A failure met at every block is printed once; how many more times it came
// is said when the run shows anything else (another message, a hint, a
// status text, the closing line) or ends, and the count starts afresh.
TEST(ConsoleDialogHost, AMessageRepeatedInARowIsPrintedOnceWithItsCount) {
    std::ostringstream out, err;
    {
        ConsoleDialogHost host(out, err);
        for (int i = 0; i < 3; ++i) host.ShowMessage("HidD_SetFeature Error");
        host.ShowMessage("Write Fail b");
        host.ShowMessage("HidD_SetFeature Error");
        host.ShowMessage("HidD_SetFeature Error");
        host.SetItemText(IDC_STATUS_TEXT, "Update 2309h FW 12 / 770 ");
        host.ShowMessage("HidD_SetFeature Error");  // after a status text: printed again
        host.ShowMessage("HidD_SetFeature Error");
        host.ShowMessage("HidD_SetFeature Error");
        host.ShowOutcome("The update did not complete: ...", false);
        host.ShowMessage("Device Not Found .");
        host.ShowMessage("Device Not Found .");
    }
    EXPECT_EQ(err.str(),
              "korvane: HidD_SetFeature Error\n"
              "korvane: (the same message 2 more times)\n"
              "korvane: Write Fail b\n"
              "korvane: HidD_SetFeature Error\n"
              "korvane: (the same message 1 more time)\n"
              "korvane: HidD_SetFeature Error\n"
              "korvane: (the same message 2 more times)\n"
              "korvane: Device Not Found .\n"
              "korvane: (the same message 1 more time)\n");
    EXPECT_EQ(out.str(), "Update 2309h FW 12 / 770 \nThe update did not complete: ...\n");
}

// An interruption held off is said once, above the command's line, and no
// redraw takes it away.
TEST(ConsoleDialogHost, AHeldInterruptionIsSaidOnceAboveTheLine) {
    std::ostringstream bytes;
    bool held = false;
    {
        ConsoleDialogHost host(bytes, bytes, TerminalView{true, [] { return 120; }});
        host.WatchInterruptions([&held] { return held; });
        host.Plan({{{Phase::WritingFirmware, 3000}}});
        host.BeginPhase(Phase::WritingFirmware);
        for (int i = 1; i <= 770; ++i) {
            if (i == 100) held = true;
            host.ShowProgress("Update 2309h FW " + std::to_string(i) + " / 770 ", i, 770);
        }
        host.ShowOutcome("Update complete.", true);
    }
    TerminalScreen screen(120);
    screen.Write(bytes.str());
    const std::vector<std::string> rows = screen.Rows();
    ASSERT_EQ(rows.size(), 3u) << ::testing::PrintToString(rows);
    EXPECT_EQ(rows[0], std::string("korvane: ") + kInterruptionHeldText);
    EXPECT_EQ(rows[1].substr(0, 4), "100%");
    EXPECT_EQ(rows[2], "Update complete.");
}

}  // namespace
}  // namespace korvane
