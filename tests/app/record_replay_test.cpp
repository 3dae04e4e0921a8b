// korvane --record and the replay device: a recorded run, replayed from the
// same starting state, gives the same outputs, files and exit status, and a
// strict replay catches a tool that changes one byte or one wait.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/dialog/korvane_dlg.h"
#include "core/json_reader.h"
#include "emu/devices_conf.h"
#include "emu/emulated_machine.h"
#include "platform/growing_file.h"
#include "support/buses.h"
#include "support/command_line_test.h"
#include "support/command_services.h"

namespace korvane {
namespace {

using testing::CommandLineTest;
using testing::ReadFile;
using testing::WriteFile;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class RecordReplayTest : public CommandLineTest {
protected:
    struct Outputs {
        int status;
        std::string out;
        std::string err;
        std::string fwVersion;
    };

    Outputs RunIn(const std::string& folder, const std::vector<std::string>& args) {
        std::filesystem::create_directories(folder);
        const auto previous = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        const int status = Run(args);
        const std::string fwVersion = ReadFile("FW_Version.ini");
        std::filesystem::current_path(previous);
        return {status, out.str(), err.str(), fwVersion};
    }

    // A machine folder whose only device replays trace.
    std::string ReplayMachine(const std::string& name, const std::string& order = "strict") {
        const std::string folder = work / name;
        std::filesystem::create_directories(folder);
        WriteFile(folder + "/devices.conf",
                  "[device]\nmodel = replay\ntrace = " + work / "t.jsonl" + "\norder = " + order + "\n");
        return folder;
    }

    std::vector<std::string> ReplayArgs(const std::string& folder, std::vector<std::string> command) {
        command.insert(command.begin(), {"--emulate", folder, "--instant"});
        return command;
    }
};

TEST_F(RecordReplayTest, ARecordedRunReplaysWithTheSameOutputsFilesAndStatus) {
    const std::vector<std::vector<std::string>> commands = {
        {"update"}, {"update", "--verify"}, {"info"}, {"version"}, {"list", "--report"}, {"press", "get-feature=8,4"}};
    int round = 0;
    for (const auto& command : commands) {
        SCOPED_TRACE(command[0] + (command.size() > 1 ? " " + command[1] : ""));
        const std::string tag = std::to_string(++round);
        std::vector<std::string> record = Emulated(command);
        record.insert(record.begin(), {"--record", work / "t.jsonl"});
        // Each from a fresh device, so that the update has work to do.
        std::filesystem::remove_all(machine);
        const Outputs recorded = RunIn(work / ("recorded" + tag), record);

        const std::vector<std::string> lines = Lines(ReadFile(work / "t.jsonl"));
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines.front(), std::string("{\"format\":\"korvane-hid-trace\",\"version\":1,\"korvane\":\"") +
                                     KORVANE_VERSION + "\",\"platform\":\"" + PlatformName() + "\"}");
        EXPECT_EQ(lines.back().rfind("{\"op\":\"end\",", 0), 0u);
        for (const std::string& line : lines) {
            std::string error;
            ASSERT_TRUE(ParseJson(line, error)) << error << ": " << line;
        }

        for (const char* order : {"strict", "loose"}) {
            SCOPED_TRACE(order);
            const std::string folder = ReplayMachine("replay" + tag + order, order);
            const Outputs replayed = RunIn(work / ("replayed" + tag + order), ReplayArgs(folder, command));
            EXPECT_EQ(replayed.status, recorded.status);
            EXPECT_EQ(replayed.out, recorded.out);
            EXPECT_EQ(replayed.err, recorded.err);
            EXPECT_EQ(replayed.fwVersion, recorded.fwVersion);
            EXPECT_NE(ReadFile(folder + "/replay.replay").find("result: every request matched\n"), std::string::npos)
                << ReadFile(folder + "/replay.replay");
        }
    }
}

TEST_F(RecordReplayTest, TheDefaultUpdateTraceHoldsEveryRequestAndItsWaits) {
    std::vector<std::string> record = Emulated({"update"});
    record.insert(record.begin(), {"--record", work / "t.jsonl"});
    ASSERT_EQ(Run(record), 0);
    const std::string trace = ReadFile(work / "t.jsonl");
    const std::vector<std::string> lines = Lines(trace);
    EXPECT_EQ(lines.back(), "{\"op\":\"end\",\"requests\":1650,\"wait_ms\":150}");
    // The first request is the switch to the bootloader; the check that
    // follows comes after the switch's wait.
    const auto first = std::find_if(lines.begin(), lines.end(),
                                    [](const std::string& l) { return l.find("\"n\":1,") != std::string::npos; });
    ASSERT_NE(first, lines.end());
    EXPECT_EQ(first->rfind("{\"op\":\"set\",\"n\":1,\"handle\":4,\"wait_ms\":0,\"report\":\"0202000000", 0), 0u)
        << *first;
    EXPECT_NE(first[1].find("\"n\":2,\"handle\":4,\"wait_ms\":100,\"report\":\"0707"), std::string::npos) << first[1];
    EXPECT_NE(trace.find("\"descriptor\":\"050d0902a101"), std::string::npos);
    EXPECT_LT(trace.size(), 300u * 1024);
    const std::string folder = ReplayMachine("replay");
    std::filesystem::remove_all(machine);
    EXPECT_EQ(Run(ReplayArgs(folder, {"update"})), 0);
    EXPECT_EQ(ReadFile(folder + "/replay.replay"), "trace: " + work / "t.jsonl" +
                                                       "\norder: strict\nmatched: 1650 of 1650 recorded requests\n"
                                                       "sent: 1650\nresult: every request matched\n");
}

// A trace recorded once and kept: the conversation of the default update
// with a fresh digitizer. Any change of the tool that changes one request
// or one wait of it fails this test; a change meant to do so records it
// anew: korvane --record default-update.jsonl --emulate NEW-DIR --instant update.
TEST_F(RecordReplayTest, TheKeptTraceOfTheDefaultUpdateStillReplaysRequestForRequest) {
    const std::string folder = work / "replay";
    std::filesystem::create_directories(folder);
    WriteFile(folder + "/devices.conf",
              "[device]\nmodel = replay\ntrace = " KORVANE_TRACE_FIXTURES "/default-update.jsonl\n");
    EXPECT_EQ(Run(ReplayArgs(folder, {"update"})), 0);
    EXPECT_EQ(err.str(), "");
    EXPECT_NE(
        out.str().find("\nUpdate complete: wrote the bootloader and the firmware 0x2309; the device has restarted."),
        std::string::npos);
    EXPECT_EQ(ReadFile("FW_Version.ini"), "FW Ver. 0x2307 ");
    const std::string verdict = ReadFile(folder + "/replay.replay");
    EXPECT_NE(verdict.find("matched: 1650 of 1650 recorded requests\nsent: 1650\nresult: every request matched\n"),
              std::string::npos)
        << verdict;
}

// The tool changed: one request byte, or one wait. The replay device is
// driven directly, through a bus or a clock that makes the change.
class AlteringBus final : public ForwardingHidBus {
public:
    AlteringBus(HidBus& inner, int request) : ForwardingHidBus(inner), m_request(request) {}
    HidStatus SetFeature(HidHandle h, std::span<const uint8_t> report) override {
        std::vector<uint8_t> sent(report.begin(), report.end());
        if (++m_sent == m_request) sent.back() ^= 0x01;
        return ForwardingHidBus::SetFeature(h, sent);
    }

private:
    int m_request;
    int m_sent = 0;
};

class AlteringClock final : public Clock {
public:
    AlteringClock(emu::EmulatedHidBus& machine, int wait) : m_machine(machine), m_wait(wait) {}
    void Sleep(uint32_t milliseconds) override { m_machine.Waited(milliseconds + (++m_waits == m_wait ? 1 : 0)); }

private:
    emu::EmulatedHidBus& m_machine;
    int m_wait;
    int m_waits = 0;
};

TEST_F(RecordReplayTest, AStrictReplayCatchesAToolThatChangesOneRequestByteOrOneWait) {
    std::vector<std::string> record = Emulated({"update"});
    record.insert(record.begin(), {"--record", work / "t.jsonl"});
    ASSERT_EQ(Run(record), 0);

    struct Case {
        const char* name;
        int byteOfSend;  // 0: none
        int wait;        // 0: none
        const char* problem;
    };
    const Case cases[] = {
        {"unchanged", 0, 0, ""},
        {"one byte of the 40th send", 40, 0, "request "},
        {"one wait", 0, 3, "request "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = ReplayMachine(std::string("replay-") + c.name);
        std::string error;
        const auto replay = emu::OpenEmulatedMachine(folder, emu::MachineUse::Drive, error);
        ASSERT_TRUE(replay) << error;
        AlteringBus bus(*replay, c.byteOfSend);
        testing::CommandServices run(bus);
        AlteringClock clock(*replay, c.wait);
        KorvaneServices services(bus, clock, run.dialog, run.digitizer, *run.images, run.dir / "FW_Version.ini");
        CKorvaneDlg dlg(services);
        dlg.PrepareControls();
        dlg.Click(*CKorvaneDlg::FindCommand("fw-update"));
        dlg.CloseDevice();
        const std::string problem = replay->FinishRun();
        if (*c.problem == '\0') {
            EXPECT_EQ(problem, "");
            EXPECT_TRUE(run.dialog.messages.empty());
        } else {
            EXPECT_NE(problem.find(" differs from the recording ("), std::string::npos) << problem;
            EXPECT_NE(problem.find("recorded "), std::string::npos);
            EXPECT_NE(problem.find(", sent "), std::string::npos);
            // The replay ended there: the run failed from then on.
            EXPECT_FALSE(run.dialog.messages.empty());
        }
    }
}

TEST_F(RecordReplayTest, AReplayThatGoesAnotherWayFailsTheRunAndSaysWhere) {
    std::vector<std::string> record = Emulated({"version"});
    record.insert(record.begin(), {"--record", work / "t.jsonl"});
    ASSERT_EQ(Run(record), 0);
    const std::string folder = ReplayMachine("replay");
    // An update sends what the recorded version check never did.
    EXPECT_EQ(Run(ReplayArgs(folder, {"update"})), 1);
    EXPECT_NE(err.str().find("korvane: replay of " + work / "t.jsonl" + ": request "), std::string::npos) << err.str();
    EXPECT_NE(ReadFile(folder + "/replay.replay").find("result: replay of "), std::string::npos);
}

// A replay that ends before its recording did, or a run that waits another
// time after its last request, fails even a command that achieved its aim.
TEST_F(RecordReplayTest, AStrictReplayThatEndsAnotherWayFailsEvenAnAchievedCommand) {
    std::vector<std::string> record = Emulated({"update", "--verify"});
    record.insert(record.begin(), {"--record", work / "t.jsonl"});
    ASSERT_EQ(Run(record), 0);
    const std::string folder = ReplayMachine("replay");
    // The update alone: every request it sends is the recording's, and the
    // verify's are never sent.
    EXPECT_EQ(Run(ReplayArgs(folder, {"update"})), 1);
    EXPECT_NE(out.str().find("Update complete: "), std::string::npos) << out.str();
    EXPECT_NE(err.str().find(": the run ended after "), std::string::npos) << err.str();
}

// A trace without its end line: the recorded run was cut short after its
// last request, so the waits after it cannot be compared. A strict replay
// says so and fails; a loose one, which compares no waits, notes it.
TEST_F(RecordReplayTest, ATraceWithoutItsEndSaysWhatWasNotCompared) {
    std::vector<std::string> record = Emulated({"version"});
    record.insert(record.begin(), {"--record", work / "t.jsonl"});
    ASSERT_EQ(Run(record), 0);
    std::vector<std::string> lines = Lines(ReadFile(work / "t.jsonl"));
    ASSERT_EQ(lines.back().rfind("{\"op\":\"end\",", 0), 0u);
    lines.pop_back();
    std::string cut;
    for (const std::string& line : lines) cut += line + "\n";
    WriteFile(work / "t.jsonl", cut);
    const std::string early = "the trace ended early (it has no end line: the recorded run was cut short)";

    const std::string strict = ReplayMachine("strict");
    EXPECT_EQ(Run(ReplayArgs(strict, {"version"})), 1);
    EXPECT_EQ(err.str(), "korvane: replay of " + work / "t.jsonl" + ": " + early +
                             ", so the waits after its last request were not compared\n");
    EXPECT_NE(ReadFile(strict + "/replay.replay").find("result: replay of " + work / "t.jsonl" + ": " + early),
              std::string::npos);

    const std::string loose = ReplayMachine("loose", "loose");
    EXPECT_EQ(Run(ReplayArgs(loose, {"version"})), 0);
    EXPECT_EQ(err.str(), "");
    EXPECT_NE(ReadFile(loose + "/replay.replay").find("note: " + early + "\nresult: every request matched\n"),
              std::string::npos)
        << ReadFile(loose + "/replay.replay");
}

// A trace is outside input: what a replay quotes of it (the recorded
// interface path, its own file name as devices.conf gives it) reaches the
// terminal and the verdict escaped.
TEST_F(RecordReplayTest, WhatAReplayQuotesOfItsTraceIsEscaped) {
    std::vector<std::string> record = Emulated({"version"});
    record.insert(record.begin(), {"--record", work / "t.jsonl"});
    ASSERT_EQ(Run(record), 0);
    std::string trace = ReadFile(work / "t.jsonl");
    const std::string path = "\"emu/i2c-tarv0001:00/0018:2a94:5241\"";  // the default digitizer's
    ASSERT_NE(trace.find(path), std::string::npos);
    for (size_t at = trace.find(path); at != std::string::npos; at = trace.find(path, at + 1)) {
        trace.replace(at, path.size(), R"("emu/i2c-tarv\u001b]0;X\u0007/0018")");
    }
    WriteFile(work / "t.jsonl", trace);
    const std::string folder = ReplayMachine("replay");
    // An update sends what the recorded version check never did.
    EXPECT_EQ(Run(ReplayArgs(folder, {"update"})), 1);
    EXPECT_EQ(err.str().find_first_of("\x1b\x07"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find(" to emu/i2c-tarv\\x1b]0;X\\x07/0018 after "), std::string::npos) << err.str();
    const std::string verdict = ReadFile(folder + "/replay.replay");
    EXPECT_EQ(verdict.find_first_of("\x1b\x07"), std::string::npos) << verdict;

    // A name no trace file has (one that no file can have on Windows).
    WriteFile(folder + "/devices.conf", "[device]\nmodel = replay\ntrace = " + work / "t\x1b]0;Y\x07.jsonl\n");
    EXPECT_EQ(Run(ReplayArgs(folder, {"update"})), 1);
    EXPECT_EQ(err.str().find_first_of("\x1b\x07"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("t\\x1b]0;Y\\x07.jsonl: "), std::string::npos) << err.str();
}

TEST_F(RecordReplayTest, VerbosePrintsEachReportInHexAndChangesNothingElse) {
    ASSERT_EQ(Run(Emulated({"version"})), 0);
    const std::string quietOut = out.str();
    std::filesystem::remove_all(machine);
    ASSERT_EQ(Run(Emulated({"-v", "version"})), 0);
    EXPECT_EQ(out.str(), quietOut);
    const std::vector<std::string> lines = Lines(err.str());
    ASSERT_GE(lines.size(), 4u);
    const std::string zeros72 = [] {
        std::string text;
        for (int i = 0; i < 72; ++i) text += " 00";
        return text;
    }();
    EXPECT_EQ(lines[0], "> 07 07" + zeros72);  // Check Flash, still in the firmware
    EXPECT_EQ(lines[1], "< 08 00 00 00");      // the firmware does not answer report 7
    EXPECT_NE(std::find(lines.begin(), lines.end(), "> 02 02" + zeros72), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "< 08 04 fd 24"), lines.end());  // the bootloader's '$'
}

// An answer a byte short is a failed read of its own kind, in -v, in the
// message and in the trace; a replay device cuts a recorded answer short the
// same way.
TEST_F(RecordReplayTest, AShortAnswerIsAFailedReadOfItsOwnKind) {
    const std::vector<std::string> read = {"press", "get-hid", "get-feature=8,4"};
    const std::string failed =
        "korvane: Tarvo Digitizer HidD_GetFeature Error = 0x3d / 61 ReportID = 8 Report Size = 4\n";
    ASSERT_EQ(Run(Emulated({"--record", work / "t.jsonl", "press", "get-hid", "get-feature=8,4"})), 0) << err.str();
    EXPECT_EQ(err.str(), "korvane: HidD_GetFeature OK\n");

    WriteFile(machine + "/devices.conf", emu::DefaultDevicesConf() + "short-answer = all\n");
    std::vector<std::string> verbose = Emulated(read);
    verbose.insert(verbose.begin(), {"-v", "--record", work / "short.jsonl"});
    EXPECT_EQ(Run(verbose), 1);
    EXPECT_EQ(err.str(), "< 08 (4 bytes asked) : failed, the answer was short (61)\n" + failed);
    EXPECT_NE(ReadFile(work / "short.jsonl").find(R"("ok":false,"error":61,"kind":"short")"), std::string::npos);

    const std::string folder = ReplayMachine("replay");
    std::ofstream(folder + "/devices.conf", std::ios::app) << "short-answer = 1\n";
    EXPECT_EQ(Run(ReplayArgs(folder, read)), 1);
    EXPECT_EQ(err.str(), failed);
}

// A trace named inside the emulated machine's folder would replace the
// machine's own files: refused before anything is sent, by any spelling.
TEST_F(RecordReplayTest, ATraceInsideTheMachinesFolderIsRefused) {
    ASSERT_EQ(Run(Emulated({"info"})), 0);
    const std::string flash = ReadFile(machine + "/device0.flash");
    for (const std::string& trace :
         {machine + "/device0.flash",
          machine + "/../" + std::filesystem::path(machine).filename().string() + "/t.jsonl"}) {
        SCOPED_TRACE(trace);
        std::vector<std::string> record = Emulated({"version"});
        record.insert(record.begin(), {"--record", trace});
        EXPECT_EQ(Run(record), 1);
        EXPECT_EQ(err.str().rfind(
                      "korvane: cannot record the trace: " + trace + ": inside the emulated machine's folder ", 0),
                  0u)
            << err.str();
        EXPECT_EQ(out.str(), "");
    }
    EXPECT_EQ(ReadFile(machine + "/device0.flash"), flash);
    EXPECT_FALSE(std::filesystem::exists(machine + "/t.jsonl"));
    // Beside the folder, a name that begins like it is no part of it.
    std::vector<std::string> beside = Emulated({"version"});
    beside.insert(beside.begin(), {"--record", machine + "-trace.jsonl"});
    EXPECT_EQ(Run(beside), 0) << err.str();
}

TEST_F(RecordReplayTest, ATraceThatCannotBeMadeStopsTheRunBeforeAnythingIsSent) {
    std::vector<std::string> record = Emulated({});
    record.insert(record.begin(), {"--record", work / "no/such/folder/t.jsonl"});
    EXPECT_EQ(Run(record), 1);
    EXPECT_EQ(err.str().rfind("korvane: cannot record the trace: " + work / "no/such/folder/t.jsonl" + ": ", 0), 0u)
        << err.str();
    EXPECT_FALSE(std::filesystem::exists("FW_Version.ini"));
}

}  // namespace
}  // namespace korvane
