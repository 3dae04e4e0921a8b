/*
 * Runs whole korvane command lines against an emulated machine and checks the exit status, both
 * output streams and the files left behind. The machine is a folder: devices.conf describes the
 * devices and their faults, and each device's flash and state files carry it from one run to the
 * next. A test therefore writes the configuration, calls Run with Emulated arguments, and removes
 * the folder when it needs a new device. The order of runs matters, since a device updated by one
 * run is current in the next. Faults strike by request number, so a change in the sequence of
 * requests shifts the expected results. Status 0 means the work was done, 1 that it failed, 2 that
 * the command line was wrong.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "app/console/console_dialog_host.h"
#include "app/korvane_app.h"
#include "emu/devices_conf.h"
#include "platform/instance_lock.h"
#include "support/read_error.h"
#include "support/command_line_test.h"
#include "support/terminal_screen.h"
#include "support/files.h"

namespace korvane {
namespace {

using testing::CommandLineTest;
using testing::EndsWith;
using testing::kCurrentLine;
using testing::kUpdateDueLine;
using testing::kVerifiedEnd;
using testing::ReadFile;
using testing::WriteFile;

// With no command the run goes through discovery and stores the firmware version it found, so
// success shows in the file and the exit status while both streams stay empty.
TEST_F(CommandLineTest, PlainStartOnAFreshMachineWritesTheVersionQuietly) {
    EXPECT_EQ(Run(Emulated({})), 0);
    EXPECT_EQ(ReadFile("FW_Version.ini"), "FW Ver. 0x2307 ");
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), "");
    // The folder did not exist before, so the run itself must have set up the default machine: its
    // configuration and a flash image of 0x10000 = 65536 bytes.
    EXPECT_NE(ReadFile(machine + "/devices.conf").find("model = tarvo"), std::string::npos);
    EXPECT_EQ(ReadFile(machine + "/device0.flash").size(), 0x10000u);
}

TEST_F(CommandLineTest, InfoPrintsTheCapabilityReport) {
    EXPECT_EQ(Run(Emulated({"info"})), 0);
    const std::string report = out.str();
    // rfind with position 0 tests for a prefix, an idiom used throughout these tests. Each
    // identifier appears in decimal and in hexadecimal, for example 8967 = 0x2307, the firmware
    // version that the plain start stores.
    EXPECT_EQ(report.rfind("Vendor ID : 10900 / 0x2a94\nProduct ID : 21057 / 0x5241\nVersion : 8967 / 0x2307\n", 0),
              0u);
    EXPECT_NE(report.find("Usage = 0x2 \nUsagePage = 0xd \n"), std::string::npos);
    EXPECT_NE(report.find("FeatureReportByteLength = 74 \n"), std::string::npos);
    // The dialog's own texts break lines with \r\n. The console must print \n alone, so a single
    // \r anywhere in the report fails here.
    EXPECT_EQ(report.find('\r'), std::string::npos);
    EXPECT_EQ(err.str(), "");
}

TEST_F(CommandLineTest, NoDeviceSaysSoOnceAndLeavesTheFileAlone) {
    std::filesystem::create_directory(machine);
    WriteFile(machine + "/devices.conf", "[device]\nindex = 0\npath = usb/mouse\ndescriptor = 05 01 09 02 A1 01 C0\n");
    // An older version is put in place first, so the test can tell a file left alone from one that
    // was emptied or rewritten by a discovery that found nothing.
    WriteFile("FW_Version.ini", "FW Ver. 0x1 ");
    EXPECT_EQ(Run(Emulated({})), 1);
    EXPECT_EQ(err.str(), "korvane: Device Not Found .\n");
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(ReadFile("FW_Version.ini"), "FW Ver. 0x1 ");
}

TEST_F(CommandLineTest, UsageErrorsExitTwoAndTouchNothing) {
    // The cases cover unknown commands and options, missing or empty values, a button list that is
    // empty or has an unknown name, surplus arguments, and options the command does not accept.
    const std::vector<std::vector<std::string>> cases = {{"bogus"},
                                                         {"--frob"},
                                                         {"press"},
                                                         {"press", "get-hid", "fly"},
                                                         {"info", "extra"},
                                                         {"--instant"},
                                                         {"--emulate"},
                                                         {"--device"},
                                                         {"--device=", "info"},
                                                         {"--json"},
                                                         {"update", "--json", "--report"},
                                                         {"press", "get-hid", "--json"},
                                                         {"version", "--json", "--report"},
                                                         {"info", "--record"},
                                                         {"--record=", "info"}};
    for (const auto& args : cases) {
        // These two go in bare, without the arguments that Emulated adds, because it is their
        // standing alone that makes them wrong.
        const bool emulated =
            args != std::vector<std::string>{"--instant"} && args != std::vector<std::string>{"--emulate"};
        SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
        EXPECT_EQ(Run(emulated ? Emulated(args) : args), 2);
        EXPECT_EQ(err.str().rfind("korvane: ", 0), 0u);
        // One line of error, one of where help is.
        EXPECT_EQ(err.str().substr(err.str().find('\n') + 1), "Try 'korvane --help' for more information.\n");
        // A run that gets as far as opening the machine creates this folder, as the plain start
        // does. Its absence shows that the whole command line is checked first: in press get-hid
        // fly, get-hid must not run before fly is rejected.
        EXPECT_FALSE(std::filesystem::exists(machine));
    }
    Run(Emulated({"press", "fly"}));
    EXPECT_EQ(err.str().substr(0, err.str().find('\n')), "korvane: unknown button fly");
}

// Both options run without Emulated, so they have to answer with no machine named.
TEST_F(CommandLineTest, HelpAndVersion) {
    EXPECT_EQ(Run({"--help"}), 0);
    EXPECT_NE(out.str().find("press BUTTON..."), std::string::npos);
    // Each button with its id and its caption as the dialog shows it.
    EXPECT_NE(out.str().find("  close-hid        1002  \"Close HID\"\n"), std::string::npos);
    EXPECT_NE(out.str().find("  unlock           1013  \"unLock\"\n"), std::string::npos);
    EXPECT_NE(out.str().find("  fw-update        1012  \"FW updating now.  Please don't close it\"\n"),
              std::string::npos);
    EXPECT_EQ(Run({"--version"}), 0);
    EXPECT_NE(out.str().find("Tarvo BL&FW update, V130117"), std::string::npos);
}

TEST_F(CommandLineTest, PressRunsButtonsUntilOneEndsTheDialog) {
    // The close button ends the dialog, so the get-hid behind it is dropped. The missing version
    // file proves that, because a get-hid that ran would have written it.
    EXPECT_EQ(Run(Emulated({"press", "close", "get-hid"})), 0);
    EXPECT_FALSE(std::filesystem::exists("FW_Version.ini"));

    EXPECT_EQ(Run(Emulated({"--report", "press", "get-hid", "ok", "get-hid"})), 0);
    EXPECT_EQ(ReadFile("FW_Version.ini"), "FW Ver. 0x2307 ");
    EXPECT_EQ(out.str().rfind("Vendor ID : 10900", 0), 0u);  // the report box, once
}

TEST_F(CommandLineTest, VersionPrintsTheVerdictLineByLine) {
    EXPECT_EQ(Run(Emulated({"version"})), 0);
    // The first three lines are one status text, whose \r\n breaks become \n and whose last line
    // gets a newline of its own. The closing line follows as a separate sentence.
    EXPECT_EQ(out.str(), "BOOTLOADER Ver. 24 \nFW Ver. 0x2307\nUpdate FW \n" + kUpdateDueLine);
    EXPECT_EQ(err.str(), "");
}

TEST_F(CommandLineTest, GetFeatureTakesItsListItemsFromTheCommandLine) {
    EXPECT_EQ(Run(Emulated({"press", "get-hid", "get-feature=0x8,4"})), 0);  // "HidD_GetFeature OK" is no failure
    // Message boxes go to standard error even when they report success, so text on that stream
    // does not by itself mean a failing status.
    EXPECT_EQ(err.str(), "korvane: HidD_GetFeature OK\n");
    EXPECT_EQ(out.str(),
              "pGetFeature[0] = 0x8 , pGetFeature[1] = 0x0 , pGetFeature[2] = 0x0 , pGetFeature[3] = 0x0 , "
              "pGetFeature[4] = 0x0 , pGetFeature[5] = 0x0\n");
    // The value 80 reads as a number, so the command line is accepted and the failure comes when
    // the button runs, with status 1. The two runs below are malformed, one with an item that is
    // no number and one with items for a button that takes none, and give 2.
    EXPECT_EQ(Run(Emulated({"press", "get-hid", "get-feature=2,80"})), 1);  // 80 is not in the list
    EXPECT_NE(err.str().find("select a report ID and a size"), std::string::npos);
    EXPECT_EQ(Run(Emulated({"press", "get-feature=x,4"})), 2);
    EXPECT_EQ(Run(Emulated({"press", "unlock=1,2"})), 2);
}

// A read may ask for more than the report holds (the lists offer up to
// 0x4a bytes): the device brings the whole report, and the read is whole.
// Only an answer that ends before the report does (report 8 holds 4 bytes)
// is short.
TEST_F(CommandLineTest, AReadIsShortOnlyWhenItEndsBeforeTheReport) {
    const std::string ok = "korvane: HidD_GetFeature OK\n";
    // Builds the message expected for a given requested size. The error code stands in it twice,
    // 0x3d in hexadecimal and 61 in decimal, and the size is printed in decimal, so a request for
    // 0x4a shows as 74.
    const auto shortRead = [](int size) {
        return "korvane: Tarvo Digitizer HidD_GetFeature Error = 0x3d / 61 ReportID = 8 Report Size = " +
               std::to_string(size) + "\n";
    };
    // The same sizes are read with and without the fault. Without it, asking for 3, 4, 5 or 74
    // bytes succeeds alike; with it, 4, 5 and 74 fail, so the answer's length decides and not the
    // size asked for.
    const struct {
        const char* select;
        const char* keys;
        int status;
        std::string said;
    } cases[] = {
        {"8,4", "", 0, ok},
        {"8,5", "", 0, ok},
        {"8,0x4a", "", 0, ok},
        {"8,3", "", 0, ok},
        {"8,4", "short-answer = 1\n", 1, shortRead(4)},
        {"8,5", "short-answer = 1\n", 1, shortRead(5)},
        {"8,0x4a", "short-answer = 1\n", 1, shortRead(74)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.select) + " " + c.keys);
        // A new folder for each case keeps the mode that enter-flash leaves behind from reaching
        // the next one.
        std::filesystem::remove_all(machine);
        std::filesystem::create_directory(machine);
        WriteFile(machine + "/devices.conf", emu::DefaultDevicesConf() + c.keys);
        // The button enter-flash sends a request but reads no answer, so the read made by
        // get-feature is the run's first answer, the one that short-answer = 1 cuts.
        EXPECT_EQ(Run(Emulated({"press", "get-hid", "enter-flash", std::string("get-feature=") + c.select})), c.status);
        EXPECT_EQ(err.str(), c.said);
    }
}

TEST_F(CommandLineTest, UpdateThenVersionThenVerify) {
    EXPECT_EQ(Run(Emulated({"update"})), 0);
    EXPECT_EQ(err.str(), "");
    EXPECT_NE(out.str().find("BOOTLOADER Ver. 24 \nFW Ver. 0x2307\n"), std::string::npos);
    // These texts are compared byte for byte as the device dialog shows them. They also pin the
    // order: the unlock is reported before the erase, and sector 4 goes before sector 3.
    EXPECT_NE(out.str().find("unLock OK\nEra8se Sector 4 \nErase Sector 3 \n"), std::string::npos);
    EXPECT_NE(out.str().find("Update 0025 BL FW 47 / 47 \n"), std::string::npos);
    const std::string closing =
        "Update complete: wrote the bootloader and the firmware 0x2309; the device has restarted. "
        "Next: korvane verify checks its flash.\n";
    // Each of the two progress lines has 11 characters with its newline, which makes the 22
    // subtracted here. The last count shown is 769 / 770, and the closing sentence must follow it
    // directly.
    EXPECT_EQ(out.str().substr(out.str().size() - 22 - closing.size()), "768 / 770 \n769 / 770 \n" + closing);

    // No folder is removed in between, so this run and the verify after it see the flash and state
    // that the update saved. On a new machine the verdict would be Update FW instead.
    EXPECT_EQ(Run(Emulated({"version"})), 0);
    EXPECT_EQ(out.str(), "BOOTLOADER Ver. 25 \nFW Ver. 0x2309\nCorrect\nClose \n" + kCurrentLine);

    EXPECT_EQ(Run(Emulated({"verify"})), 0);
    EXPECT_EQ(err.str(), "");
    EXPECT_TRUE(EndsWith(out.str(), kVerifiedEnd)) << out.str();
    EXPECT_EQ(out.str().find("7 2 0 0 40"), std::string::npos);  // the dump only with --report
    EXPECT_EQ(Run(Emulated({"--report", "verify"})), 0);
    EXPECT_NE(out.str().find("7 2 0 0 40 0 0 8 \n"), std::string::npos);
}

// On a terminal an update and its verify leave their closing lines and one
// line of progress for the whole command, at 100%, which fits the terminal
// at any width; the status control's diagnostics pass on that line only.
// With -v every status text is a line, labelled with its stage.
TEST_F(CommandLineTest, OnATerminalAnUpdateLeavesItsClosingLinesAndOneLineOfProgress) {
    // The two widths check that the progress line adapts. They also wrap the closing sentences
    // differently: the update's 127 characters take three rows at 60 columns and two at 80.
    for (const int width : {60, 80}) {
        SCOPED_TRACE(width);
        std::filesystem::remove_all(machine);
        std::ostringstream bytes;
        // Both streams go to one buffer, as on a real terminal, so text on standard error that
        // broke into the progress line would show. The last argument says that the output is a
        // terminal and how wide it is.
        EXPECT_EQ(RunKorvane(Emulated({"update", "--verify"}), bytes, bytes, {true, [width] { return width; }}), 0);
        // The raw bytes hold every redraw. The screen replays them, so the checks below see what
        // remains visible at the end and not what passed by.
        testing::TerminalScreen screen(static_cast<size_t>(width));
        screen.Write(bytes.str());
        std::vector<std::string> rows = screen.Rows();
        ASSERT_GE(rows.size(), 3u) << bytes.str();
        // The closing sentence of the verify has 87 characters, so it fills two rows at either
        // width. The row before those two is the progress line, third from the end, and the rows
        // above it belong to the update.
        const size_t progress = rows.size() - 3;
        for (const std::string& row : rows) EXPECT_EQ(row.find("pGetFeature"), std::string::npos) << row;
        EXPECT_EQ(rows[progress].substr(0, 5), "100% ") << bytes.str();
        // The line must stay shorter than the width. If it reached the edge and wrapped, a
        // carriage return would go back to the start of the second row, and each redraw would
        // leave a piece of the old line behind.
        EXPECT_LT(rows[progress].size(), static_cast<size_t>(width));
        // The closing lines, wrapped by the terminal as any printed line.
        std::string update;
        for (size_t r = 0; r < progress; ++r) update += rows[r];
        EXPECT_EQ(update,
                  "Update complete: wrote the bootloader and the firmware 0x2309; the device has restarted. "
                  "Next: korvane verify checks its flash.");
        EXPECT_EQ(rows[progress + 1] + rows[progress + 2],
                  "Verified: the device found all 769 of 769 blocks equal to the built-in firmware 0x2309.");
    }

    // The loop has left a current device, for which an update has nothing to write. Removing the
    // folder gives this run an erase to report.
    std::filesystem::remove_all(machine);
    std::ostringstream shown;
    EXPECT_EQ(RunKorvane(Emulated({"-v", "update"}), shown, err, {true, [] { return 80; }}), 0);
    // The label stands once before each status text, not before each line of it: FW Ver. 0x2307 is
    // the second line of the first text and carries none.
    EXPECT_EQ(shown.str().rfind("[starting the bootloader] BOOTLOADER Ver. 24 \nFW Ver. 0x2307\n"
                                "[erasing the flash] pGetFeature[0] = 0x8 , pGetFeature[1] = 0x6 , ",
                                0),
              0u)
        << shown.str().substr(0, 300);
    EXPECT_NE(shown.str().find("\n[erasing the flash] unLock OK\n[erasing the flash] Era8se Sector 4 \n"),
              std::string::npos);
}

// Runs that could not do their work say what did not happen, exit 1 and
// leave the device as they found it.
TEST_F(CommandLineTest, RunsThatDidNothingSaySoAndLeaveTheDeviceAlone) {
    struct Case {
        const char* name;
        // An empty key leaves the default configuration as it is, for the cases where the buttons
        // or the missing device handle are enough to stop the work.
        std::string key, value;  // set in the device's section before its first use
        std::vector<std::string> args;
        std::string said;  // on standard error, or on standard output for an update
    };
    const Case cases[] = {
        {"write with nothing decoded",
         "",
         "",
         {"press", "get-hid", "write"},
         "Write: the built-in images are not decoded"},
        {"the steps up to the erase",
         "",
         "",
         {"press", "get-hid", "enter-flash", "check-flash", "unlock", "erase", "reset-start"},
         "Erase: the built-in images are not decoded, so nothing was erased"},
        {"write with no device", "", "", {"press", "write"}, "Write: no device is open"},
        {"verify with no device", "", "", {"press", "verify"}, "Verify: no device is open"},
        {"verify with nothing decoded",
         "",
         "",
         {"press", "get-hid", "verify"},
         "Verify: the built-in images are not decoded"},
        {"unlock of the running firmware",
         "",
         "",
         {"press", "get-hid", "unlock"},
         "unLock: the device did not unlock its flash"},
        {"an update that never reaches the bootloader",
         "reject-answer",
         "all",
         {"update"},
         "The update did not start: the device did not report its bootloader running; nothing was erased or written."},
        {"a version check that never reaches the bootloader",
         "reject-answer",
         "all",
         {"version"},
         "Version: the device did not start its bootloader"},
        {"a version check whose every read fails",
         "fail-read",
         "all",
         {"version"},
         "Version: the device answered no request to tell whether its bootloader runs"},
        {"a version check without a version character",
         "bl-version",
         "&",
         {"version"},
         "Version: the bootloader did not tell its version"},
        {"an update that finds no digitizer",
         "path",
         "emu/no-marker",
         {"update"},
         "The update did not start: the digitizer was not found; nothing was erased or written."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(machine);
        std::filesystem::create_directory(machine);
        std::string conf = emu::DefaultDevicesConf();
        if (!c.key.empty()) {
            const size_t at = conf.find("\n" + c.key + " = ");
            // Removes the default line so that the key is not given twice. The search text starts
            // with the newline before the key, at position at; erasing begins one further on and
            // runs through the newline that ends the line, hence the count of find minus at.
            if (at != std::string::npos) conf.erase(at + 1, conf.find('\n', at + 1) - at);
            // Appending puts the key into the last section of the file, so this relies on the
            // default configuration ending with the device's own section.
            conf += c.key + " = " + c.value + "\n";
        }
        WriteFile(machine + "/devices.conf", conf);
        // The machine's first use: a run that drives it saves its new device.
        Run(Emulated({"press", "get-hid", "close-hid"}));
        // The status of the run before this is not checked, because with the path emu/no-marker
        // its get-hid finds no digitizer. What counts is that it saved the device; without those
        // files there would be nothing to compare with.
        ASSERT_TRUE(std::filesystem::exists(machine + "/device0.state")) << err.str();
        const std::string flash = ReadFile(machine + "/device0.flash");
        const std::string state = ReadFile(machine + "/device0.state");

        EXPECT_EQ(Run(Emulated(c.args)), 1);
        EXPECT_NE((err.str() + out.str()).find(c.said), std::string::npos) << err.str() << out.str();
        EXPECT_EQ(ReadFile(machine + "/device0.flash"), flash);
        // The state file records the mode, so equality also means that a device switched into its
        // bootloader was brought back to its firmware before the run ended.
        EXPECT_EQ(ReadFile(machine + "/device0.state"), state);
    }
}

TEST_F(CommandLineTest, UpdateWithVerifyChecksTheRestartedDevice) {
    EXPECT_EQ(Run(Emulated({"update", "--verify"})), 0);
    EXPECT_EQ(err.str(), "");
    const std::string output = out.str();
    const size_t closing = output.find("Update complete: wrote the bootloader and the firmware 0x2309");
    ASSERT_NE(closing, std::string::npos);
    // The search starts at the update's closing sentence. Progress out of 769 belongs to the
    // verify, while the update counts to 770, so a match shows that the verify began afterwards.
    EXPECT_NE(output.find("1 / 769 \n", closing), std::string::npos);  // verified after the update
    EXPECT_TRUE(EndsWith(output, kVerifiedEnd)) << output;

    EXPECT_EQ(Run(Emulated({"update", "--verify"})), 0);  // nothing to write, verified all the same
    EXPECT_NE(out.str().find("Nothing to update: the bootloader and the firmware are current; the device has "
                             "restarted.\n"),
              std::string::npos);
    EXPECT_TRUE(EndsWith(out.str(), kVerifiedEnd)) << out.str();
    // The option belongs to update; the command verify rejects it as a usage error.
    EXPECT_EQ(Run(Emulated({"verify", "--verify"})), 2);
}

// FW_Version.ini holds what the run's last discovery found: an update's
// discovery comes before it writes, update --verify's after the restart.
TEST_F(CommandLineTest, FwVersionIniHoldsWhatTheLastDiscoveryFound) {
    // The runs share one machine and depend on their order. The update finds 0x2307, then replaces
    // it, and the file keeps the old number; the discovery of the following version run is the
    // first to record 0x2309.
    const struct {
        std::vector<std::string> args;
        const char* found;
    } runs[] = {
        {{"update"}, "FW Ver. 0x2307 "},
        {{"version"}, "FW Ver. 0x2309 "},
    };
    for (const auto& run : runs) {
        ASSERT_EQ(Run(Emulated(run.args)), 0);
        EXPECT_EQ(ReadFile("FW_Version.ini"), run.found);
    }
    // Starts again from firmware 0x2307. On the updated device the discovery before the writing
    // would find 0x2309 as well, and the check could not tell which discovery wrote the file.
    std::filesystem::remove_all(machine);
    ASSERT_EQ(Run(Emulated({"update", "--verify"})), 0);
    EXPECT_EQ(ReadFile("FW_Version.ini"), "FW Ver. 0x2309 ");
}

// The update runs discovery twice, and update --verify once more after the
// restart; one failure to write the file is one message. The update itself
// completes, and so it is verified.
TEST_F(CommandLineTest, AVersionFileThatCannotBeWrittenIsReportedOnceByAnUpdate) {
    // A directory with the file's name makes opening it for writing fail, whatever rights the user
    // running the tests has.
    std::filesystem::create_directory("FW_Version.ini");
    EXPECT_EQ(Run(Emulated({"update", "--verify"})), 0);
    EXPECT_EQ(err.str(), "korvane: Cannot write FW_Version.ini: Is a directory\n");
    EXPECT_TRUE(EndsWith(out.str(), kVerifiedEnd)) << out.str();
}

// update, verify and version exit 0 exactly when they achieved what they
// are for, whatever passing failures they showed on the way; press keeps
// "any failure message means 1".
TEST_F(CommandLineTest, TheExitStatusTellsTheOutcome) {
    // The status is given apart from the two texts, because a case may show a failure on standard
    // error and still be expected to end with 0.
    struct Case {
        const char* name;
        const char* fault;  // a line for the device's section
        std::vector<std::string> args;
        int status;
        std::string said;           // on standard error
        std::string outcome;        // on standard output
        bool updatedFirst = false;  // the fault comes after a clean update
    };
    // The fault fail-read = 1 appears with three commands. Verify and version read again, reach
    // their verdict and give 0; press shows the same message and gives 1. The fault fail-send = 3
    // costs the update a repeated request, while fail-send = 12 costs it a block and with that its
    // completion.
    const Case cases[] = {
        {"an update whose version query was sent again",
         "fail-send = 3",
         {"update"},
         0,
         "korvane: HidD_SetFeature Error\n",
         "Update complete"},
        // The third answer is the unlock's: garbled, though the device did unlock.
        {"an update whose unlock answer was garbled", "reject-answer = 3", {"update"}, 0, "", "Update complete"},
        {"a verify whose first flash check was read again",
         "fail-read = 1",
         {"verify"},
         0,
         "korvane: " + testing::ReadErrorText(EIO, 8, 4) + "\n",
         "769 / 769 ",
         true},
        {"a version check whose first flash check was read again",
         "fail-read = 1",
         {"version"},
         0,
         "korvane: " + testing::ReadErrorText(EIO, 8, 4) + "\n",
         "Correct",
         true},
        {"the same failure in a press run",
         "fail-read = 1",
         {"press", "get-hid", "check-flash"},
         1,
         "korvane: " + testing::ReadErrorText(EIO, 8, 4) + "\n",
         ""},
        {"an update with a bootloader block missed",
         "fail-send = 12",
         {"update"},
         1,
         "korvane: HidD_SetFeature Error\n",
         "The update did not complete: the device did not take every bootloader block, so the bootloader was not "
         "completely written and the update was not marked complete. Run korvane update again to rewrite it."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(machine);
        std::filesystem::create_directory(machine);
        WriteFile(machine + "/devices.conf", emu::DefaultDevicesConf());
        // The update runs under a configuration without the fault. Otherwise the fault would
        // strike during the update instead of in the command under test.
        if (c.updatedFirst) {
            ASSERT_EQ(Run(Emulated({"update"})), 0);
        }
        // Rewrites the configuration alone. The flash and state files stay, so a device updated
        // just before is still current when the fault comes into play.
        WriteFile(machine + "/devices.conf", emu::DefaultDevicesConf() + c.fault + "\n");
        EXPECT_EQ(Run(Emulated(c.args)), c.status);
        // An empty expectation demands an empty stream. Any other is compared as a prefix, which
        // leaves room for further messages after the first.
        if (c.said.empty()) {
            EXPECT_EQ(err.str(), "");
        } else {
            EXPECT_EQ(err.str().substr(0, c.said.size()), c.said);
        }
        // An empty outcome is found in any text, so the press case places no demand on standard
        // output.
        EXPECT_NE(out.str().find(c.outcome), std::string::npos) << out.str();
    }
}

// A completed update is verified however it got there; one that did not
// complete says why it is not verified.
TEST_F(CommandLineTest, UpdateWithVerifyVerifiesEveryCompletedUpdate) {
    std::filesystem::create_directory(machine);
    // The third send is the version query, which is sent again, so the update still completes and
    // the verify follows.
    WriteFile(machine + "/devices.conf", emu::DefaultDevicesConf() + "fail-send = 3\n");
    EXPECT_EQ(Run(Emulated({"update", "--verify"})), 0);
    EXPECT_TRUE(EndsWith(out.str(), kVerifiedEnd)) << out.str();

    std::filesystem::remove_all(machine);
    std::filesystem::create_directory(machine);
    WriteFile(machine + "/devices.conf", emu::DefaultDevicesConf() + "fail-send = 12\n");
    EXPECT_EQ(Run(Emulated({"update", "--verify"})), 1);
    EXPECT_EQ(err.str(), "korvane: HidD_SetFeature Error\nkorvane: not verifying: the update did not complete\n");
    // The verify counts its blocks out of 769 and the update out of 770. Finding no such count
    // shows that the verify was not started at all.
    EXPECT_EQ(out.str().find(" / 769 "), std::string::npos);
}

// A device that restarts and then leaves the bus is said once, not once per
// block of a verify sent into the void.
TEST_F(CommandLineTest, ADeviceThatDoesNotComeBackIsSaidOnce) {
    // A whole update of the default digitizer is 1650 requests, its reset the last.
    std::filesystem::create_directory(machine);
    // The key gives the last request the device still serves. With 1650 it takes its reset and the
    // update counts as complete; what fails is the wait for its return.
    WriteFile(machine + "/devices.conf", emu::DefaultDevicesConf() + "disappear-after = 1650\n");
    EXPECT_EQ(Run(Emulated({"update", "--verify"})), 1);
    EXPECT_NE(
        out.str().find("Update complete: wrote the bootloader and the firmware 0x2309; the device has restarted."),
        std::string::npos);
    EXPECT_EQ(err.str(),
              "korvane: the device did not come back within 15 s of its restart, so it was not verified; "
              "run korvane verify once it is back\n");

    // Gone one request earlier, it never took the restart: not verified either, and said why.
    std::filesystem::remove_all(machine);
    std::filesystem::create_directory(machine);
    // One request fewer and the reset itself meets an absent device. The message then differs:
    // there is no restart to wait for, so the 15 s wait is not mentioned.
    WriteFile(machine + "/devices.conf", emu::DefaultDevicesConf() + "disappear-after = 1649\n");
    EXPECT_EQ(Run(Emulated({"update", "--verify"})), 1);
    EXPECT_EQ(err.str(),
              "korvane: HidD_SetFeature Error\nkorvane: not verifying: the device did not take the restart "
              "request\n");
}

// Unplugged half-way through the firmware: the run stops at the first
// request that finds it gone, says so once, and tells what was written and
// the way back; plugged in again, one more update finishes the job.
TEST_F(CommandLineTest, ADeviceUnpluggedMidUpdateIsSaidOnceWithTheWayBack) {
    std::filesystem::create_directory(machine);
    // Request 400 sends a firmware block and 401 would read its answer. The device is gone by
    // then, which is why the message is a read error and the block in progress is not among the
    // 144 counted.
    WriteFile(machine + "/devices.conf", emu::DefaultDevicesConf() + "disappear-after = 400\n");
    EXPECT_EQ(Run(Emulated({"update", "--verify"})), 1);
    EXPECT_EQ(err.str(), "korvane: " + testing::ReadErrorText(ENODEV, 8, 4) +
                             "\n"
                             "korvane: not verifying: the update did not complete\n");
    EXPECT_NE(out.str().find("The update did not complete: the device was disconnected after 47 of 47 bootloader "
                             "blocks and 144 of 767 firmware blocks were written, so the update was not marked "
                             "complete. Plug it in again, then run korvane update to finish it.\n"),
              std::string::npos)
        << out.str();

    // The configuration without the fault stands for the device plugged in again. The folder is
    // kept, so this update starts from the half-written flash and from a device left in its
    // bootloader.
    WriteFile(machine + "/devices.conf", emu::DefaultDevicesConf());
    out.str("");
    err.str("");
    EXPECT_EQ(Run(Emulated({"update", "--verify"})), 0) << err.str();
    EXPECT_EQ(err.str(), "");
}

// A digitizer made current holds the current firmware, so it verifies; and
// verify and version, like update, fail when the device does not take their
// closing restart request (its last request), since it may then still run
// its bootloader.
TEST_F(CommandLineTest, VerifyAndVersionFailWhenTheDeviceIsNotRestarted) {
    // Each replaced length is that of the searched text: 16 characters for the firmware version
    // and 14 for the bootloader's. If a default line changed, find would fail and replace would
    // throw, so the test could not go on with an outdated device.
    std::string current = emu::DefaultDevicesConf();
    current.replace(current.find("version = 0x2307"), 16, "version = 0x2309");
    current.replace(current.find("bl-version = $"), 14, "bl-version = %");
    for (const char* command : {"verify", "version"}) {
        SCOPED_TRACE(command);
        std::filesystem::remove_all(machine);
        std::filesystem::create_directory(machine);
        WriteFile(machine + "/devices.conf", current);
        // A first run without a fault measures how many requests the command sends, so no count
        // has to be kept here by hand and adapted when the sequence changes.
        std::vector<std::string> verbose = Emulated({command});
        verbose.insert(verbose.begin(), "-v");
        ASSERT_EQ(Run(verbose), 0) << err.str();
        std::istringstream lines(err.str());
        int sends = 0;
        // With -v each request sent is a line on standard error that starts with an angle bracket
        // and a space. The last one counted is the restart request.
        for (std::string line; std::getline(lines, line);) sends += line.rfind("> ", 0) == 0 ? 1 : 0;

        // The measured run used the device. A new folder makes the second run start from the same
        // state and send the same sequence, so that the fault number still points at the restart.
        std::filesystem::remove_all(machine);
        std::filesystem::create_directory(machine);
        WriteFile(machine + "/devices.conf", current + "fail-send = " + std::to_string(sends) + "\n");
        EXPECT_EQ(Run(Emulated({command})), 1);
        // The comparison is exact, so the one refused restart may be reported once and nothing
        // else may have failed on the way.
        EXPECT_EQ(err.str(), "korvane: HidD_SetFeature Error\n");
        EXPECT_TRUE(EndsWith(out.str(),
                             " The device did not take the restart request and may still run its "
                             "bootloader: unplug it and plug it in again.\n"))
            << out.str();
    }
}

// Verify's closing line tells how far the device came and where it found
// its flash different, on a device a clean update made current.
TEST_F(CommandLineTest, VerifyEndsWithWhereTheDeviceStoppedAndWhatToDo) {
    struct Case {
        const char* name;
        const char* fault;
        std::string closing;
    };
    // Answer 1 belongs to Check Flash, so answer n belongs to block n - 1: 3 is block 2, 769 is
    // block 768, the tail, and 770 is block 769, the closing record. Requests for the 300 cases
    // count sends and reads together: the switch and Check Flash take three, each block two, so 3
    // + 2 * 148 = 299 and block 149 is the one cut off.
    const Case cases[] = {
        {"every block equal", "", kVerifiedEnd.substr(kVerifiedEnd.find("Verified"))},
        // The first answer is Check Flash's; the third, the second block's.
        {"a block refused", "reject-answer = 3",
         "Verify failed: the device found block 2 of 769 (address 0x4040) different from the built-in firmware "
         "0x2309, so its flash does not hold it. Run korvane update to rewrite it, then korvane verify again.\n"},
        {"the tail refused", "reject-answer = 769",
         "Verify failed: the device found block 768 of 769, the firmware's tail, different from the built-in "
         "firmware 0x2309, so its flash does not hold it. Run korvane update to rewrite it, then korvane verify "
         "again.\n"},
        {"the closing record refused", "reject-answer = 770",
         "Verify failed: the device did not find block 769 of 769, the closing record, equal, so its flash does not "
         "hold a completed update. Run korvane update to rewrite it, then korvane verify again.\n"},
        // The switch, Check Flash, then the blocks: the fourth send is the second block.
        {"a block not sent", "fail-send = 4",
         "Verify did not complete: 1 of 769 blocks could not be sent or their answers read, so they were not "
         "compared; the device found the 768 others equal. Check the device's connection, then run korvane verify "
         "again.\n"},
        {"the device gone", "disappear-after = 300",
         "Verify did not complete: the device was disconnected after it had found 148 of 769 blocks equal. Plug it "
         "in again, then run korvane verify.\n"},
        {"the device hung", "stall-after = 300",
         "Verify did not complete: the device stopped answering after it had found 148 of 769 blocks equal. Unplug "
         "it and plug it in again, then run korvane verify.\n"},
        {"the switch refused", "fail-send = all",
         "Verify did not start: the device did not take the switch into its bootloader; nothing was compared. "
         "Check the device and its connection, then run korvane verify again.\n"},
    };
    std::filesystem::create_directory(machine);
    WriteFile(machine + "/devices.conf", emu::DefaultDevicesConf());
    // One update serves all the cases. A case that changed the flash would spoil those after it,
    // so a new one has to leave the contents alone.
    ASSERT_EQ(Run(Emulated({"update"})), 0);
    const std::string clean = ReadFile(machine + "/devices.conf");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fault is added to the saved text and not to the current file, so the faults of
        // earlier cases do not pile up.
        WriteFile(machine + "/devices.conf", clean + c.fault + "\n");
        // The expected status is derived from the sentence: one that begins with Verified means 0,
        // any other 1. This is why the first case cuts kVerifiedEnd down to that word.
        EXPECT_EQ(Run(Emulated({"verify"})), c.closing.rfind("Verified", 0) == 0 ? 0 : 1);
        EXPECT_TRUE(EndsWith(out.str(), c.closing)) << out.str();
    }
}

// A device whose firmware hangs half-way through the firmware: the first
// request it leaves unanswered (the 401st, a block's answer) ends the run,
// said once with the code the system gave, and the closing line tells what
// was written and the way back.
TEST_F(CommandLineTest, ADeviceThatHangsMidUpdateIsSaidOnceWithTheWayBack) {
    std::filesystem::create_directory(machine);
    // This key names the first request left unanswered, while disappear-after names the last one
    // served. So 401 here and 400 in the unplugging test strike the same read, and both runs
    // report 144 firmware blocks.
    WriteFile(machine + "/devices.conf", emu::DefaultDevicesConf() + "stall-after = 401\n");
    EXPECT_EQ(Run(Emulated({"update", "--verify"})), 1);
    // The code for an unanswered request comes from a constant of the program, since the number is
    // not spelled out here; the report number 8 and the size 4 are those of the read that failed.
    EXPECT_EQ(err.str(), "korvane: " + testing::ReadErrorText(kUnansweredErrno, 8, 4) +
                             "\n"
                             "korvane: not verifying: the update did not complete\n");
    EXPECT_TRUE(EndsWith(out.str(),
                         "The update did not complete: the device stopped answering after 47 of 47 "
                         "bootloader blocks and 144 of 767 firmware blocks were written, so the update was "
                         "not marked complete. Unplug it and plug it in again, then run korvane update to "
                         "finish it.\n"))
        << out.str();

    WriteFile(machine + "/devices.conf", emu::DefaultDevicesConf());
    // The second run keeps the folder, so it also shows that a device which hung with part of its
    // firmware written can be updated and verified.
    EXPECT_EQ(Run(Emulated({"update", "--verify"})), 0) << err.str();
}

TEST_F(CommandLineTest, AnUpdateThatFindsNoDigitizerSaysSoOnce) {
    std::filesystem::create_directory(machine);
    WriteFile(machine + "/devices.conf", "[device]\nindex = 0\npath = usb/mouse\ndescriptor = 05 01 09 02 A1 01 C0\n");
    EXPECT_EQ(Run(Emulated({"update"})), 1);
    // An update runs discovery twice, so the exact comparison guards against the message appearing
    // once for each attempt.
    EXPECT_EQ(err.str(), "korvane: Device Not Found .\n");
}

TEST_F(CommandLineTest, ASecondKorvaneIsTurnedAway) {
    std::filesystem::create_directory(machine);
    std::string error;
    // The lock is held by this object, so it has to live until the end of the test. The two
    // commands at the end succeed while it is still held, which shows that they do not ask for it.
    const auto held = InstanceLock::OnFile(machine + "/korvane.lock", error);
    ASSERT_TRUE(held) << error;
    EXPECT_EQ(Run(Emulated({})), 1);
    EXPECT_EQ(err.str(), "korvane: another korvane is driving the device (it holds " + machine +
                             "/korvane.lock); wait for it to finish\n");
    // Discovery would have written this file. Its absence shows that the run was turned away
    // before it looked for the device.
    EXPECT_FALSE(std::filesystem::exists("FW_Version.ini"));
    EXPECT_EQ(Run(Emulated({"list"})), 0);                      // only reads
    EXPECT_EQ(Run(Emulated({"press", "close-hid", "ok"})), 0);  // never talks to the device
}

TEST_F(CommandLineTest, MalformedMachineIsRefusedWithFileAndLine) {
    std::filesystem::create_directory(machine);
    // The unknown key stands on the fifth line, the number the message must give. The command line
    // itself is correct, so the status is 1 and not 2.
    WriteFile(machine + "/devices.conf", "[device]\nindex = 0\npath = x\nmodel = tarvo\ncolour = red\n");
    EXPECT_EQ(Run(Emulated({})), 1);
    EXPECT_EQ(err.str(), "korvane: " + machine + "/devices.conf:5: unknown key \"colour\" in [device]\n");
    EXPECT_FALSE(std::filesystem::exists("FW_Version.ini"));
}

TEST_F(CommandLineTest, ListShowsEachInterfaceAndWhatDiscoveryMakesOfIt) {
    std::filesystem::create_directory(machine);
    // The machine covers four situations: a digitizer; one path with two collections, which become
    // two interfaces at indices 2 and 3 with the suffixes &col01 and &col02; and an interface that
    // cannot be opened, placed at index 31, beyond the range of discovery.
    WriteFile(machine + "/devices.conf",
              "[device]\nindex = 0\npath = emu/tarv\nmodel = tarvo\n"
              "[device]\nindex = 2\npath = usb/combo\n"
              "descriptor = 05 01 09 02 A1 01 C0 06 00 FF 09 02 A1 01 C0\n"
              "[device]\nindex = 31\npath = usb/locked-tarv\nfail-open = yes\ndescriptor = 05 01 09 02 A1 01 C0\n");
    EXPECT_EQ(Run(Emulated({"list"})), 0);
    // A star marks the interface discovery would take. The others say why they are passed over,
    // and the one that cannot be opened gives the system's error code in the platform's own
    // numbering, which is why the test converts it.
    EXPECT_EQ(
        out.str(),
        "*  index:0  emu/tarv  name emu  2a94:5241 version 0x2307  usage page 0xd usage 0x2  marker yes  pen "
        "collection\n"
        "   index:2  usb/combo&col01  name usb/combo  0000:0000 version 0x0  usage page 0x1 usage 0x2  marker no  "
        "other collection  not a digitizer: no device marker in its path, no pen or bootloader collection\n"
        "   index:3  usb/combo&col02  name usb/combo  0000:0000 version 0x0  usage page 0xff00 usage 0x2  marker no  "
        "bootloader collection  not a digitizer: no device marker in its path\n"
        "   index:31  usb/locked-tarv  marker yes  (past the 30 interfaces discovery examines)  cannot open: "
        "permission denied (error " +
            std::to_string(testing::PlatformCode(EACCES)) + ")\n");
    EXPECT_FALSE(std::filesystem::exists("FW_Version.ini"));
}

// A descriptor the parser refuses is named with the parser's reason and
// where it found the fault, wherever the interface is reported.
TEST_F(CommandLineTest, ARefusedDescriptorSaysWhyAndWhere) {
    std::filesystem::create_directory(machine);
    // The first two items take two bytes each, so the third begins at offset 4. It is the one
    // refused, because no collection has been opened before it.
    WriteFile(machine + "/devices.conf",
              "[device]\nindex = 0\npath = usb/tarv-broken\ndescriptor = 05 0D 09 02 81 02\n");
    const std::string why = "report descriptor refused at offset 4: main item outside any collection";

    EXPECT_EQ(Run(Emulated({"list"})), 0);
    // The marker in the path is not enough: an interface whose descriptor is refused gets no star,
    // but it is still listed and does not make the command fail.
    EXPECT_EQ(out.str(), "   index:0  usb/tarv-broken  name usb  marker yes  " + why + "\n");

    EXPECT_EQ(Run(Emulated({"--json", "list"})), 0);
    EXPECT_NE(out.str().find("\"error\": \"" + why + "\""), std::string::npos) << out.str();

    // For info the refused interface means that no device is left, so the status is 1. The reason
    // follows on standard error in the same words with and without --json.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"info"}, {"--json", "info"}}) {
        SCOPED_TRACE(args.front());
        EXPECT_EQ(Run(Emulated(args)), 1);
        EXPECT_EQ(err.str(), "korvane: Device Not Found .\nkorvane: usb/tarv-broken: " + why + "\n");
    }
}

TEST_F(CommandLineTest, ListMarksTheInterfaceDiscoveryWouldChoose) {
    std::filesystem::create_directory(machine);
    // Two near misses come first, each lacking one of the two signs of a digitizer, so that taking
    // the lowest index or checking one sign alone would pick the wrong interface. The first with
    // both is index 4.
    WriteFile(machine + "/devices.conf",
              "[device]\nindex = 0\npath = usb/tarv-mouse\ndescriptor = 05 01 09 02 A1 01 C0\n"  // marker, no pen
              "[device]\nindex = 1\npath = usb/pen\ndescriptor = 05 0D 09 02 A1 01 C0\n"         // pen, no marker
              "[device]\nindex = 4\npath = emu/trvo-a\nmodel = tarvo\nstate = a\n"
              "[device]\nindex = 5\npath = emu/trvo-b\nmodel = tarvo\nstate = b\n");
    struct Case {
        std::vector<std::string> options;
        int chosenIndex;  // -1: none
    };
    const Case cases[] = {
        {{}, 4},
        {{"--device", "emu/trvo-b"}, 5},
        {{"--device=index:5"}, 5},
        {{"--device", "index:1"}, -1},  // the pen without a marker stays passed over
        {{"--device", "usb/nothing"}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.empty() ? "no --device" : c.options.back());
        std::vector<std::string> args = c.options;
        args.push_back("list");
        ASSERT_EQ(Run(Emulated(args)), 0);
        std::istringstream lines(out.str());
        std::vector<int> chosen;
        for (std::string line; std::getline(lines, line);) {
            // The prefix has nine characters, so the number starts at position 9, and stoi stops
            // at the space behind it. Collecting the indices in a vector makes a second star fail
            // the comparison.
            if (line.rfind("*  index:", 0) == 0) chosen.push_back(std::stoi(line.substr(9)));
        }
        EXPECT_EQ(chosen, c.chosenIndex < 0 ? std::vector<int>{} : std::vector<int>{c.chosenIndex});
    }
}

TEST_F(CommandLineTest, ListReportsShowWhatDiscoverySees) {
    // 60 input value capabilities: discovery keeps the first 50.
    std::string descriptor = "05 0D 09 02 A1 01";
    // Each turn adds one more input value, 60 in total, so that the limit of 50 is exceeded by ten
    // and the count in the report has to show the cut.
    for (int i = 0; i < 60; ++i) descriptor += " 09 30 15 00 26 FF 00 75 08 95 01 81 02";
    descriptor += " C0";
    std::filesystem::create_directory(machine);
    WriteFile(machine + "/devices.conf", "[device]\nindex = 0\npath = emu/tarv-many\ndescriptor = " + descriptor +
                                             "\nmanufacturer = Tarvo\nproduct-string = " + std::string(300, 'p') +
                                             "\n");
    ASSERT_EQ(Run(Emulated({"info"})), 0);
    const std::string report = out.str();
    EXPECT_NE(report.find("NumberInputValueCaps = 50 \n"), std::string::npos);
    // The product string of 300 characters is cut to 255. The newline directly after the last one
    // rules out a longer text.
    EXPECT_NE(report.find("Product : " + std::string(255, 'p') + "\n"), std::string::npos);

    ASSERT_EQ(Run(Emulated({"--report", "list"})), 0);
    const std::string listed = out.str();
    ASSERT_EQ(listed.substr(0, listed.find('\n') + 1),
              "*  index:0  emu/tarv-many  name emu  0000:0000 version 0x0  usage page 0xd usage 0x2  marker yes  pen "
              "collection\n");
    // Everything after the interface's own line must equal what info printed, so both commands
    // have to show the same cut values.
    EXPECT_EQ(listed.substr(listed.find('\n') + 1), report);
}

// A machine with two digitizers of the same model. The state key names their files, a.flash and
// a.state beside b.flash and b.state, so a test can check each device by itself.
class TwoDigitizersTest : public CommandLineTest {
protected:
    TwoDigitizersTest() { NewMachine(); }
    // Also called between the cases of one test, because an updated device would leave the next
    // case nothing to update.
    void NewMachine() {
        std::filesystem::remove_all(machine);
        std::filesystem::create_directory(machine);
        WriteFile(machine + "/devices.conf",
                  "[device]\nindex = 0\npath = emu/tarv-a\nmodel = tarvo\nstate = a\n"
                  "[device]\nindex = 1\npath = emu/tarv-b\nmodel = tarvo\nstate = b\n");
    }
};

TEST_F(TwoDigitizersTest, DeviceUpdatesTheOneItNamesAndLeavesTheOtherAlone) {
    for (const std::string device : {"emu/tarv-b", "index:1"}) {
        SCOPED_TRACE(device);
        NewMachine();
        // The first run saves both devices, though it uses one, so that the files of a exist and
        // can be compared after the update of b.
        ASSERT_EQ(Run(Emulated({})), 0);
        const std::string untouchedFlash = ReadFile(machine + "/a.flash");
        const std::string untouchedState = ReadFile(machine + "/a.state");

        ASSERT_EQ(Run(Emulated({"--device", device, "update"})), 0) << err.str();
        EXPECT_EQ(ReadFile(machine + "/a.flash"), untouchedFlash);
        EXPECT_EQ(ReadFile(machine + "/a.state"), untouchedState);
        EXPECT_NE(ReadFile(machine + "/b.state").find("version = 0x2309"), std::string::npos);
        EXPECT_NE(ReadFile(machine + "/b.flash"), untouchedFlash);

        // The next step names the device, as the command line did.
        ASSERT_EQ(Run(Emulated({"--device", device, "version"})), 0);
        // The suggested command repeats the device in the form the user typed, so the text differs
        // between the path and index:1.
        EXPECT_EQ(out.str(),
                  "BOOTLOADER Ver. 25 \nFW Ver. 0x2309\nCorrect\nClose \nCurrent: the device has the "
                  "bootloader 25 and the firmware 0x2309; korvane update --device " +
                      device + " has nothing to write.\n");
        EXPECT_EQ(err.str(), "");
        // Without --device: the first, as ever, and the run says so.
        ASSERT_EQ(Run(Emulated({"version"})), 0);
        EXPECT_EQ(out.str(),
                  "BOOTLOADER Ver. 24 \nFW Ver. 0x2307\nUpdate FW \nUpdate due: the device has the "
                  "bootloader 24 and the firmware 0x2307; korvane update --device emu/tarv-a would write "
                  "the bootloader and the firmware 0x2309.\n");
        // Taking the first of several is not a failure: the notice goes to standard error and the
        // status stays 0.
        EXPECT_EQ(err.str(),
                  "korvane: 2 digitizers are attached; this run takes emu/tarv-a, the first that discovery "
                  "finds. Choose one with --device NAME, or take every one with --all (korvane list shows "
                  "their names).\n");
    }
}

// Numeric serials are common: a name that reads as a number is a name, and
// an index is written index:N. Twins that share a serial are told apart by
// their places; list shows both ways to name each interface, and marks the
// one --device picks.
TEST_F(CommandLineTest, DeviceTakesNamesThatReadAsNumbersAndIndicesWrittenAsSuch) {
    std::filesystem::create_directory(machine);
    // The device at index 0 has the serial 1, so the bare text 1 and the form index:1 mean
    // different interfaces. The device at index 1 has no serial and takes its name from its path;
    // the two that share 007 get their place added after an at sign.
    WriteFile(machine + "/devices.conf",
              "[device]\nindex = 0\npath = emu/a/tarv\nmodel = tarvo\nstate = a\nhid-serial = 1\n"
              "[device]\nindex = 1\npath = emu/b/tarv\nmodel = tarvo\nstate = b\n"
              "[device]\nindex = 2\npath = emu/c/tarv\nmodel = tarvo\nstate = c\nhid-serial = 007\n"
              "[device]\nindex = 3\npath = emu/d/tarv\nmodel = tarvo\nstate = d\nhid-serial = 007\n");
    // Reads the output of the latest run, since out is captured by reference, and cuts each line
    // before the vendor number. What remains is the star, the index, the path and the name.
    const auto listed = [&] {
        std::istringstream lines(out.str());
        std::vector<std::string> named;
        for (std::string line; std::getline(lines, line);) named.push_back(line.substr(0, line.find("  2a94")));
        return named;
    };
    ASSERT_EQ(Run(Emulated({"list"})), 0);
    EXPECT_EQ(listed(), (std::vector<std::string>{
                            "*  index:0  emu/a/tarv  name 1", "   index:1  emu/b/tarv  name emu/b",
                            "   index:2  emu/c/tarv  name 007@emu/c", "   index:3  emu/d/tarv  name 007@emu/d"}));
    const struct {
        const char* device;
        size_t chosen;
    } cases[] = {{"1", 0}, {"index:1", 1}, {"index:0x2", 2}, {"007@emu/d", 3}, {"emu/b/tarv", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        ASSERT_EQ(Run(Emulated({"--device", c.device, "list"})), 0);
        const std::vector<std::string> named = listed();
        // Both sides are compared for each line, so the chosen interface must have the star and
        // the others must not.
        for (size_t i = 0; i < named.size(); ++i) EXPECT_EQ(named[i].rfind("*", 0) == 0, i == c.chosen) << named[i];
    }

    // The device named 1 is the one serviced, not the interface at index 1.
    ASSERT_EQ(Run(Emulated({})), 0);  // the machine's first use: every device's state
    const std::string untouched = ReadFile(machine + "/b.state");
    // Guards the comparison after the update: if nothing had been saved, two empty texts would be
    // equal and prove nothing.
    ASSERT_NE(untouched, "");
    ASSERT_EQ(Run(Emulated({"--device", "1", "update"})), 0) << err.str();
    EXPECT_NE(ReadFile(machine + "/a.state").find("version = 0x2309"), std::string::npos);
    EXPECT_EQ(ReadFile(machine + "/b.state"), untouched);
    ASSERT_EQ(Run(Emulated({"--device", "1", "version"})), 0);
    // Among several digitizers the closing line names the device it was about.
    EXPECT_EQ(out.str(),
              "BOOTLOADER Ver. 25 \nFW Ver. 0x2309\nCorrect\nClose \n"
              "Current: the device has the bootloader 25 and the firmware 0x2309; "
              "korvane update --device 1 has nothing to write.\n");
}

TEST_F(TwoDigitizersTest, AnUnknownDeviceIsRefusedWithWhatIsPresent) {
    ASSERT_EQ(Run(Emulated({})), 0);
    const std::string flashA = ReadFile(machine + "/a.flash");
    const std::string stateA = ReadFile(machine + "/a.state");
    // The run that saved the devices also wrote this file. It is removed so that the check at the
    // end can show that the refused runs did not write it.
    std::filesystem::remove("FW_Version.ini");
    for (const char* device : {"emu/tarv-c", "index:7", "7"}) {
        SCOPED_TRACE(device);
        EXPECT_EQ(Run(Emulated({"--device", device, "update"})), 1);
        // A choice by index is repeated as it stands, anything else is called a path or name. The
        // plain 7 belongs to the second kind, since a number without index: is taken as a name.
        const std::string named = device == std::string("index:7") ? device : "the path or name " + std::string(device);
        EXPECT_EQ(err.str(),
                  "korvane: --device: no HID interface has " + named +
                      "; these are present:\nkorvane:   index:0  emu/tarv-a\nkorvane:   index:1  emu/tarv-b\n");
        EXPECT_EQ(out.str(), "");
    }
    // Compared after all three refusals: an unknown name must not fall back to the first
    // digitizer, which is a.
    EXPECT_EQ(ReadFile(machine + "/a.flash"), flashA);
    EXPECT_EQ(ReadFile(machine + "/a.state"), stateA);
    EXPECT_FALSE(std::filesystem::exists("FW_Version.ini"));
}

TEST_F(CommandLineTest, TheDeviceKeepsItsStateBetweenRuns) {
    // Saves the device first, so that the folder exists and the state file written next replaces
    // one the program made itself.
    ASSERT_EQ(Run(Emulated({})), 0);
    // As a device left in its bootloader by an interrupted update.
    WriteFile(machine + "/device0.state", "mode = bootloader\nunlocked = 0\nupdate-complete = 0\n");
    EXPECT_EQ(Run(Emulated({"info"})), 0);
    // The usage page is 0xff00 here and 0xd when the firmware runs, so the report shows that the
    // mode was loaded from the state file and not reset at the start of the run.
    EXPECT_NE(out.str().find("Usage = 0x2 \nUsagePage = 0xff00 \n"), std::string::npos);
}

}  // namespace
}  // namespace korvane
