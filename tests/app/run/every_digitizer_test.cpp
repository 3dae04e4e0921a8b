// --all: every digitizer of the emulated machine updated, verified or
// checked at once, each in a run of its own, none changing another's.
#include "app/run/every_digitizer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "emu/tarvo_descriptors.h"
#include "support/command_line_test.h"
#include "support/devices.h"
#include "support/files.h"
#include "support/recording_dialog_host.h"
#include "support/scripted_device.h"

namespace korvane {
namespace {

using testing::CommandLineTest;
using testing::ReadFile;
using testing::WriteFile;

// One [device] of the machine: a digitizer named emu/slotN, its state
// files dN.*, with the firmware and bootloader versions it starts with and
// any fault lines.
std::string Digitizer(int slot, const std::string& version = "0x2307", const std::string& bootloader = "$",
                      const std::string& faults = "") {
    const std::string n = std::to_string(slot);
    return "[device]\nindex = " + n + "\npath = emu/slot" + n + "/tarv\nmodel = tarvo\nstate = d" + n +
           "\nversion = " + version + "\nbl-version = " + bootloader + "\n" + faults;
}

class EveryDigitizerTest : public CommandLineTest {
protected:
    void NewMachine(const std::string& conf) {
        std::filesystem::remove_all(machine);
        std::filesystem::create_directory(machine);
        WriteFile(machine + "/devices.conf", conf);
    }
    // A device's flash and state as it left them.
    std::string Files(int slot) {
        const std::string d = machine + "/d" + std::to_string(slot);
        return ReadFile(d + ".flash") + "\n--\n" + ReadFile(d + ".state");
    }
    // The table's row of a device: its name, versions and outcome.
    std::string RowOf(int slot) {
        const std::string name = "emu/slot" + std::to_string(slot) + " ";
        std::istringstream lines(out.str());
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind(name, 0) == 0) return line;
        }
        return "";
    }
};

// Four digitizers in four states, each updated as a clean update of its own
// leaves it; the table says what each held before and after.
TEST_F(EveryDigitizerTest, UpdatesEveryDigitizerAsItsOwnCleanUpdateWould) {
    struct Start {
        const char* version;
        const char* bootloader;
        const char* row;
    };
    const Start starts[] = {
        {"0x2307", "$", "BL 24 FW 0x2307  BL 25 FW 0x2309  done  Update complete: wrote the bootloader and"},
        {"0x2309", "$", "BL 24 FW 0x2309  BL 25 FW 0x2309  done  Update complete: wrote the bootloader;"},
        {"0x2307", "%", "BL 25 FW 0x2307  BL 25 FW 0x2309  done  Update complete: wrote the firmware 0x2309;"},
        {"0x2309", "%", "BL 25 FW 0x2309  BL 25 FW 0x2309  done  Nothing to update:"},
    };
    std::vector<std::string> alone;
    for (int i = 0; i < 4; ++i) {
        NewMachine(Digitizer(i, starts[i].version, starts[i].bootloader));
        ASSERT_EQ(Run(Emulated({"update"})), 0) << err.str();
        alone.push_back(Files(i));
    }
    std::string conf;
    for (int i = 0; i < 4; ++i) conf += Digitizer(i, starts[i].version, starts[i].bootloader);
    NewMachine(conf);
    ASSERT_EQ(Run(Emulated({"update", "--all"})), 0) << err.str();
    EXPECT_EQ(err.str(), "");
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Files(i), alone[static_cast<size_t>(i)]);
        EXPECT_NE(RowOf(i).find(starts[i].row), std::string::npos) << out.str();
    }
    // Into a pipe each line carries its device's name.
    EXPECT_NE(out.str().find("\n[emu/slot2] Update 2309h FW 767 / 770 \n"), std::string::npos);
    EXPECT_NE(out.str().find("\n[emu/slot3] Nothing to update:"), std::string::npos);
}

// update --all --verify follows each device through its restart by its name
// and verifies it against its own update: two devices that start apart end
// with their own versions, and a device left out of date fails alone.
TEST_F(EveryDigitizerTest, VerifiesEachDeviceAfterItsOwnRestart) {
    NewMachine(Digitizer(0, "0x2307", "$") + Digitizer(1, "0x2309", "%"));
    ASSERT_EQ(Run(Emulated({"update", "--all", "--verify"})), 0) << err.str();
    EXPECT_NE(RowOf(0).find("BL 24 FW 0x2307  BL 25 FW 0x2309  done  Update complete: wrote the bootloader and the "
                            "firmware 0x2309;"),
              std::string::npos)
        << out.str();
    EXPECT_NE(RowOf(1).find("BL 25 FW 0x2309  BL 25 FW 0x2309  done  Nothing to update:"), std::string::npos);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NE(RowOf(i).find(" Verified: the device found all 769 of 769 blocks equal"), std::string::npos);
    }

    // verify --all on a machine where one device still holds its older
    // firmware: that one fails, the other passes, and the run exits 1.
    NewMachine(Digitizer(0, "0x2307", "$") + Digitizer(1, "0x2309", "%"));
    ASSERT_EQ(Run(Emulated({"--device", "emu/slot1", "update"})), 0);
    EXPECT_EQ(Run(Emulated({"verify", "--all"})), 1);
    EXPECT_NE(RowOf(0).find("FAILED  Verify failed: the device found block 1 of 769"), std::string::npos) << out.str();
    EXPECT_NE(RowOf(1).find("done  Verified:"), std::string::npos);
}

// A fault on one device, wherever it falls in the update, leaves the other
// device's flash, state and outcome exactly as without it; the faulted
// device ends as it would have alone.
TEST_F(EveryDigitizerTest, AFaultOnOneDeviceChangesNothingOfTheOthers) {
    NewMachine(Digitizer(0) + Digitizer(1));
    ASSERT_EQ(Run(Emulated({"update", "--all"})), 0) << err.str();
    const std::string cleanFiles = Files(0);
    const std::string cleanRow = RowOf(0);

    for (const char* fault : {"fail-send", "reject-answer", "disappear-after", "stall-after"}) {
        for (const int at : {3, 40, 600, 1640}) {
            const std::string line = std::string(fault) + " = " + std::to_string(at) + "\n";
            SCOPED_TRACE(line);
            NewMachine(Digitizer(1, "0x2307", "$", line));
            Run(Emulated({"update"}));
            const std::string aloneFiles = Files(1);
            // Where several devices are attached, the next step names the device.
            std::string aloneClosing = out.str().substr(out.str().rfind('\n', out.str().size() - 2) + 1);
            for (const char* command : {"korvane update", "korvane verify"}) {
                for (size_t at = aloneClosing.find(command); at != std::string::npos;
                     at = aloneClosing.find(command, at + 1)) {
                    aloneClosing.insert(at + std::string(command).size(), " --device emu/slot1");
                }
            }

            NewMachine(Digitizer(0) + Digitizer(1, "0x2307", "$", line));
            const int status = Run(Emulated({"update", "--all"}));
            EXPECT_EQ(Files(0), cleanFiles);
            EXPECT_EQ(RowOf(0), cleanRow);
            EXPECT_EQ(Files(1), aloneFiles);
            const std::string row = RowOf(1);
            EXPECT_EQ(row.substr(row.size() - (aloneClosing.size() - 1)),
                      aloneClosing.substr(0, aloneClosing.size() - 1));
            EXPECT_EQ(status, row.find("  done  ") != std::string::npos ? 0 : 1);
        }
    }
    // The failed one is taken on again alone, by its name, and finishes.
    WriteFile(machine + "/devices.conf", Digitizer(0) + Digitizer(1));
    EXPECT_EQ(Run(Emulated({"--device", "emu/slot1", "update"})), 0) << err.str();
    EXPECT_EQ(Files(1), cleanFiles);
}

// Eight digitizers' runs on one bus: each one's first read waits until
// every device's is under way at once, as no lock shared between their
// calls would allow.
TEST(EveryDigitizerBus, EveryDevicesReadsAreUnderWayAtOnce) {
    constexpr int kDevices = 8;
    struct Meeting {
        std::mutex lock;
        std::condition_variable arrived;
        int under = 0;  // reads under way
        int most = 0;
    } meeting;
    std::vector<std::unique_ptr<emu::EmulatedDevice>> devices;
    for (int i = 0; i < kDevices; ++i) {
        auto device = std::make_unique<testing::ScriptedDevice>(
            testing::PlainDevice(i, "emu/slot" + std::to_string(i) + "/tarv", emu::TarvoFirmwareDescriptor(), 0x2309));
        device->onRead = [&meeting, first = true]() mutable {
            if (!first) return;
            first = false;
            std::unique_lock<std::mutex> held(meeting.lock);
            meeting.most = std::max(meeting.most, ++meeting.under);
            meeting.arrived.notify_all();
            // Bounded: were the calls one at a time, the run would go on.
            meeting.arrived.wait_for(held, std::chrono::seconds(10), [&] { return meeting.most == kDevices; });
            --meeting.under;
        };
        devices.push_back(std::move(device));
    }
    emu::EmulatedHidBus bus(false, std::move(devices));
    std::string error;
    const std::optional<CommandLine> line =
        ParseCommandLine({"--emulate", "unused", "--instant", "update", "--all"}, error);
    ASSERT_TRUE(line) << error;
    const std::optional<std::vector<BenchDevice>> bench = EveryDigitizer(bus);
    ASSERT_TRUE(bench);
    ASSERT_EQ(bench->size(), static_cast<size_t>(kDevices));
    std::vector<testing::RecordingDialogHost> hosts(kDevices);
    std::vector<DialogHost*> shown;
    for (testing::RecordingDialogHost& host : hosts) shown.push_back(&host);
    const std::vector<DeviceReport> reports = RunOnEveryDigitizer(*line, *bench, bus, &bus, shown);
    EXPECT_EQ(meeting.most, kDevices);
    for (const DeviceReport& report : reports) EXPECT_TRUE(report.achieved) << report.ClosingLine();
}

// The after column is what each device reports once it is back after its
// restart, read from it: one whose firmware was refused is back in its
// bootloader, with no firmware to tell; one that never came back says so;
// one that stopped answering before its restart has nothing to read.
TEST_F(EveryDigitizerTest, AfterIsWhatEachDeviceReportsOnceItIsBack) {
    NewMachine(Digitizer(0) + Digitizer(1, "0x2307", "$", "reject-answer = 600\n") +
               Digitizer(2, "0x2307", "$", "disappear-after = 1650\n") +  // the reset its last request
               Digitizer(3, "0x2307", "$", "stall-after = 300\n"));
    EXPECT_EQ(Run(Emulated({"update", "--all"})), 1);
    // Each column as wide as its widest entry and two blanks.
    const auto cell = [](const std::string& text) { return text + std::string(17 - text.size(), ' '); };
    const std::string before = cell("BL 24 FW 0x2307");
    EXPECT_EQ(RowOf(0).find(before + cell("BL 25 FW 0x2309") + "done  Update complete"), 11u) << out.str();
    EXPECT_EQ(RowOf(1).find(before + cell("BL 25 FW 0x0") + "FAILED  The update did not complete"), 11u);
    EXPECT_EQ(RowOf(2).find(before + cell("not back") + "done  Update complete"), 11u);
    EXPECT_EQ(RowOf(3).find(before + cell("-") + "FAILED  The update did not complete: the device stopped answering"),
              11u);

    NewMachine(Digitizer(0) + Digitizer(1, "0x2307", "$", "disappear-after = 1650\n") +
               Digitizer(2, "0x2307", "$", "stall-after = 300\n"));
    EXPECT_EQ(Run(Emulated({"update", "--all", "--json"})), 1);
    const std::string document = out.str();
    const auto cameBack = [&](int slot) {
        const size_t device = document.find("\"name\": \"emu/slot" + std::to_string(slot) + "\"");
        const size_t member = document.find("\"came_back\": ", device);
        return document.substr(member + 13, document.find_first_of(",\n", member) - member - 13);
    };
    EXPECT_EQ(cameBack(0), "true") << document;
    EXPECT_EQ(cameBack(1), "false");
    EXPECT_EQ(cameBack(2), "null");
}

TEST_F(EveryDigitizerTest, ListMarksEveryDigitizerAndAMachineWithoutOneFails) {
    NewMachine(Digitizer(0) + Digitizer(1) +
               "[device]\nindex = 2\npath = usb/mouse\ndescriptor = 05 01 09 02 A1 01 C0\n");
    ASSERT_EQ(Run(Emulated({"list", "--all"})), 0);
    EXPECT_EQ(out.str().rfind("*  index:0  emu/slot0/tarv  name emu/slot0  ", 0), 0u) << out.str();
    EXPECT_NE(out.str().find("\n*  index:1  emu/slot1/tarv  name emu/slot1  "), std::string::npos);
    EXPECT_NE(out.str().find("\n   index:2  usb/mouse  "), std::string::npos);
    ASSERT_EQ(Run(Emulated({"list"})), 0);
    EXPECT_NE(out.str().find("\n   index:1  emu/slot1/tarv"), std::string::npos);  // without --all, only the first

    NewMachine("[device]\nindex = 0\npath = usb/mouse\ndescriptor = 05 01 09 02 A1 01 C0\n");
    EXPECT_EQ(Run(Emulated({"version", "--all"})), 1);
    EXPECT_EQ(err.str(), "korvane: Device Not Found .\n");
}

// A name may be a device's serial, outside text: its lines and its row of
// the table show it escaped.
TEST_F(EveryDigitizerTest, ADevicesNameIsShownEscaped) {
    NewMachine(Digitizer(0, "0x2309", "%", "hid-serial = tarv\x1b]0;X\x07\n") + Digitizer(1, "0x2309", "%"));
    EXPECT_EQ(Run(Emulated({"version", "--all"})), 0) << err.str();
    EXPECT_EQ((out.str() + err.str()).find_first_of("\x1b\x07"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("\ntarv\\x1b]0;X\\x07  "), std::string::npos) << out.str();
}

TEST_F(EveryDigitizerTest, GoesOnlyWithTheCommandsThatServiceDevicesAndWithoutOneDevicesOptions) {
    const std::vector<std::vector<std::string>> refused = {{"info", "--all"},
                                                           {"press", "get-hid", "--all"},
                                                           {"--all"},
                                                           {"update", "--all", "--device", "index:0"},
                                                           {"verify", "--all", "-v"},
                                                           {"version", "--all", "--record", "t"}};
    for (const std::vector<std::string>& args : refused) {
        SCOPED_TRACE(args[0]);
        EXPECT_EQ(Run(Emulated(args)), 2);
        EXPECT_EQ(err.str().rfind("korvane: --all goes with", 0), 0u) << err.str();
    }
}

}  // namespace
}  // namespace korvane
