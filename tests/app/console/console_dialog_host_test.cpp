#include "app/console/console_dialog_host.h"

#include <gtest/gtest.h>

#include <sstream>

#include "core/control_ids.h"

namespace korvane {
namespace {

TEST(ProgressBar, ShowsTheTextABarFilledToTheCountAndItsShare) {
    EXPECT_EQ(ProgressBar("FW 15 / 30 ", 15, 30), "FW 15 / 30 [###############...............]  50%");
    EXPECT_EQ(ProgressBar("0 / 0 ", 0, 0), "0 / 0 [..............................]   0%");
    EXPECT_EQ(ProgressBar("9 / 3 ", 9, 3), "9 / 3 [##############################] 100%");
    EXPECT_EQ(ProgressBar("768 / 769 ", 768, 769), "768 / 769 [#############################.]  99%");
}

// Only progress draws a bar, from its count: a status text that merely looks
// like one stays a line.
TEST(ConsoleDialogHost, RedrawsProgressOnATerminalAndWritesLinesElsewhere) {
    struct Text {
        std::string text;
        bool progress;
        int done, total;
    };
    const std::vector<Text> texts = {{"Erase Sector 0 ", false, 0, 0},
                                     {"1 / 2 ", true, 1, 2},
                                     {"2 / 2 ", true, 2, 2},
                                     {"BOOTLOADER Ver. 25 \r\nFW Ver. 0x2309", false, 0, 0},
                                     {"804fe00 / 1 ", false, 0, 0}};
    std::ostringstream piped, terminal, err;
    {
        ConsoleDialogHost plain(piped, err, false);
        ConsoleDialogHost tty(terminal, err, true);
        for (const Text& t : texts) {
            for (ConsoleDialogHost* host : {&plain, &tty}) {
                if (t.progress) {
                    host->ShowProgress(t.text, t.done, t.total);
                } else {
                    host->SetItemText(IDC_STATUS_TEXT, t.text);
                }
            }
        }
        tty.ShowProgress("1 / 2 ", 1, 2);
        EXPECT_EQ(tty.GetItemText(IDC_STATUS_TEXT), "1 / 2 ");
        tty.ShowMessage("Write Fail");
    }
    EXPECT_EQ(piped.str(), "Erase Sector 0 \n1 / 2 \n2 / 2 \nBOOTLOADER Ver. 25 \nFW Ver. 0x2309\n804fe00 / 1 \n");
    const std::string bar1 = ProgressBar("1 / 2 ", 1, 2);
    const std::string bar2 = ProgressBar("2 / 2 ", 2, 2);
    EXPECT_EQ(terminal.str(), "Erase Sector 0 \n\r\033[K" + bar1 + "\r\033[K" + bar2 +
                                  "\nBOOTLOADER Ver. 25 \nFW Ver. 0x2309\n804fe00 / 1 \n\r\033[K" + bar1 + "\n");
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
    EXPECT_EQ(err.str(), "korvane: HidD_GetFeature OK\nkorvane: no permission to open /dev/hidraw0: ...\n"
                         "korvane: Device Not Found .\n");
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

}  // namespace
}  // namespace korvane
