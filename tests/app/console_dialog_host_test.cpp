/*
 * Checks how dialog texts become console output. ParseProgress separates progress texts from
 * others, ProgressBar draws them, and ConsoleDialogHost writes a redrawn bar to a terminal or
 * plain lines elsewhere, with messages on its second stream. The streams are string buffers, so
 * the tests compare exact bytes, control sequences included.
 */
#include "app/console_dialog_host.h"

#include <gtest/gtest.h>

#include <sstream>

#include "core/control_ids.h"

namespace korvane {
namespace {

TEST(ProgressText, IsRecognisedWithItsLabelAndNumbers) {
    struct Case {
        const char* text;
        bool progress;
        const char* label;
        int done, total;
    };
    const Case cases[] = {
        {"769 / 769 ", true, "", 769, 769},
        {"Update 2309h FW 12 / 770 ", true, "Update 2309h FW ", 12, 770},
        {"Update 0025 BL FW 47 / 47 ", true, "Update 0025 BL FW ", 47, 47},
        {"Erase Sector 3 ", false, "", 0, 0},
        {"unLock OK", false, "", 0, 0},
        {"12 / 770", false, "", 0, 0},     // no trailing space
        {"x12 / 770 ", false, "", 0, 0},   // the number is part of a word
        {" / 770 ", false, "", 0, 0},
    };
    for (const Case& c : cases) {
        const std::optional<Progress> p = ParseProgress(c.text);
        ASSERT_EQ(p.has_value(), c.progress) << c.text;
        if (!p) continue;
        EXPECT_EQ(p->label, c.label);
        EXPECT_EQ(p->done, c.done);
        EXPECT_EQ(p->total, c.total);
    }
    // Half of the total fills half of the bar, so 15 of 30 leaves as many dots as marks.
    EXPECT_EQ(ProgressBar({"FW ", 15, 30}), "FW [###############...............] 15 / 30");
}

TEST(ConsoleDialogHost, RedrawsProgressOnATerminalAndWritesLinesElsewhere) {
    const std::vector<std::string> texts = {"Erase Sector 0 ", "1 / 2 ", "2 / 2 ", "BOOTLOADER Ver. 25 \r\nFW Ver. 0x2309"};
    std::ostringstream piped, terminal, err;
    {
        // The inner scope destroys both hosts before the streams are read, so anything they write
        // at their end is compared too.
        ConsoleDialogHost plain(piped, err, false);
        ConsoleDialogHost tty(terminal, err, true);
        for (const std::string& t : texts) {
            plain.SetItemText(IDC_STATUS_TEXT, t);
            tty.SetItemText(IDC_STATUS_TEXT, t);
        }
        tty.SetItemText(IDC_STATUS_TEXT, "1 / 2 ");
        tty.ShowMessage("Write Fail");
    }
    EXPECT_EQ(piped.str(), "Erase Sector 0 \n1 / 2 \n2 / 2 \nBOOTLOADER Ver. 25 \nFW Ver. 0x2309\n");
    const std::string bar1 = ProgressBar({"", 1, 2});
    const std::string bar2 = ProgressBar({"", 2, 2});
    // The sequence \r\033[K returns to the start of the line and clears it, so 2 / 2 replaces 1 /
    // 2 in place. An ordinary text must first end the bar's line, hence the newline before
    // BOOTLOADER.
    EXPECT_EQ(terminal.str(), "Erase Sector 0 \n\r\033[K" + bar1 + "\r\033[K" + bar2 +
                                  "\nBOOTLOADER Ver. 25 \nFW Ver. 0x2309\n\r\033[K" + bar1 + "\n");
    EXPECT_EQ(err.str(), "korvane: Write Fail\n");
}

TEST(ConsoleDialogHost, OnlyAFailureMessageCountsAsFailure) {
    std::ostringstream out, err;
    ConsoleDialogHost host(out, err);
    host.ShowMessage("HidD_GetFeature OK");
    host.ShowHint("no permission to open /dev/hidraw0: ...");
    EXPECT_FALSE(host.FailureShown());
    host.ShowMessage("Device Not Found .");
    EXPECT_TRUE(host.FailureShown());
    // Neither the report box nor an empty status text may add a byte here, not even a newline.
    host.SetItemText(IDC_REPORT_BOX, "not printed as it changes");
    host.SetItemText(IDC_STATUS_TEXT, "");
    EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace korvane
