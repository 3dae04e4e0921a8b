// Whole button flows of the main dialog against the emulated digitizer, on
// a virtual clock.
#include <gtest/gtest.h>

#include "app/dialog/korvane_dlg.h"
#include "core/control_ids.h"
#include "emu/emulated_machine.h"
#include "emu/tarvo_device.h"
#include "image/version_marks.h"
#include "support/buses.h"
#include "support/command_services.h"
#include "support/files.h"
#include "support/recording_dialog_host.h"
#include "support/scripted_bootloader.h"

namespace korvane {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::RecordingBus;
using testing::TempDir;

class DialogFlowTest : public ::testing::Test {
protected:
    DialogFlowTest() { dlg.PrepareControls(); }

    static std::unique_ptr<emu::EmulatedHidBus> Machine(const std::string& folder) {
        std::string error;
        auto machine = emu::OpenEmulatedMachine(folder, emu::MachineUse::Drive, error);
        EXPECT_TRUE(machine) << error;
        return machine;
    }
    void Press(std::initializer_list<const char*> buttons) {
        for (const char* name : buttons) dlg.Click(*CKorvaneDlg::FindCommand(name));
    }
    const emu::TarvoDevice& Device() const { return static_cast<const emu::TarvoDevice&>(*machine->Devices()[0]); }
    // The requests sent, each cut to its first three bytes.
    std::vector<Bytes> Heads() const {
        std::vector<Bytes> heads;
        for (const Bytes& r : bus.sent) heads.emplace_back(r.begin(), r.begin() + std::min<size_t>(3, r.size()));
        return heads;
    }

    TempDir machineFolder;
    std::unique_ptr<emu::EmulatedHidBus> machine = Machine(machineFolder / "machine");
    RecordingBus bus{*machine};
    testing::CommandServices world{bus};
    VirtualClock& clock = world.clock;
    testing::RecordingDialogHost& dialog = world.dialog;
    CDigitizer& digitizer = world.digitizer;
    TempDir& dir = world.dir;  // where FW_Version.ini is written
    CKorvaneDlg dlg{world.services};
};

TEST_F(DialogFlowTest, StartUpFillsTheListsAndDiscoveryPresetsThem) {
    for (int list : {IDC_REPORT_ID_LIST, IDC_REPORT_LENGTH_LIST}) {
        EXPECT_EQ(dialog.GetListCount(list), 75);
        EXPECT_EQ(dialog.GetListSelection(list), 0);
    }
    Press({"get-hid"});
    EXPECT_EQ(dialog.GetListSelection(IDC_REPORT_ID_LIST), 8);
    EXPECT_EQ(dialog.GetListSelection(IDC_REPORT_LENGTH_LIST), 4);
}

TEST_F(DialogFlowTest, VersionSwitchesChecksQueriesAndLeaves) {
    Press({"version"});
    EXPECT_EQ(dialog.GetItemText(IDC_STATUS_TEXT), "BOOTLOADER Ver. 24 \r\nFW Ver. 0x2307\r\nUpdate FW ");
    EXPECT_TRUE(dialog.messages.empty());
    EXPECT_TRUE(dialog.HasEnded());
    // The firmware does not answer the first Check Flash: ten tries, then the switch.
    std::vector<Bytes> expected(10, Bytes{7, 7, 0});
    expected.insert(expected.end(), {{2, 2, 0}, {7, 7, 0}, {7, 4, 0xFD}, {7, 3, 0}});
    EXPECT_EQ(Heads(), expected);
    std::vector<uint32_t> waits(10, 50);   // each unaccepted check
    waits.insert(waits.end(), {50, 150});  // after the switch; after the leave
    EXPECT_EQ(clock.Waits(), waits);
    EXPECT_EQ(Device().State().mode, emu::DeviceMode::Firmware);  // running its firmware again
    EXPECT_EQ(digitizer.m_hDevice, kNoDevice);
    // What the check learned stays in the device record.
    EXPECT_EQ(digitizer.m_nBlVersion, '$');
    EXPECT_TRUE(digitizer.m_bFlashMode);
}

// The single steps up to the erase: with nothing decoded to write back, the
// erase is refused and the device is left as it was found.
TEST_F(DialogFlowTest, SingleStepsNeverEraseWithNothingToWriteBack) {
    const std::vector<uint8_t> before = Device().State().flash;
    Press({"get-hid", "enter-flash", "check-flash", "unlock", "erase", "reset-start"});
    ASSERT_EQ(dialog.messages.size(), 1u);
    EXPECT_EQ(dialog.messages[0].rfind("Erase: the built-in images are not decoded, so nothing was erased", 0), 0u);
    for (const Bytes& head : Heads()) EXPECT_NE(head[1], 0) << "an erase request went out";
    EXPECT_EQ(clock.Waits(), (std::vector<uint32_t>{150}));
    EXPECT_EQ(Device().State().flash, before);
    EXPECT_EQ(Device().State().mode, emu::DeviceMode::Firmware);  // restarted into its firmware
}

TEST_F(DialogFlowTest, GetFwVersionEndsTheDialogLikeTheStartUp) {
    Press({"get-fw-version"});
    EXPECT_TRUE(dialog.HasEnded());
    EXPECT_EQ(digitizer.m_hDevice, kNoDevice);
    EXPECT_EQ(bus.openHandles, 0);
    EXPECT_EQ(testing::ReadFile(dir / "FW_Version.ini"), "FW Ver. 0x2307 ");
}

TEST_F(DialogFlowTest, CommandsOnAClosedDeviceReachNothing) {
    Press({"get-hid", "close-hid", "check-flash", "unlock"});
    EXPECT_EQ(bus.sent.size(), 10u + 1u);  // every send attempted, none delivered
    EXPECT_EQ(dialog.messages, std::vector<std::string>{"UnLock Fail"});
    EXPECT_EQ(Device().State().mode, emu::DeviceMode::Firmware);
}

// The steps return what they learn of the bootloader; the dialog's device
// record keeps it, and keeps what it knew where a step learned nothing.
TEST(DialogDeviceRecord, CheckFlashKeepsWhatTheCheckLearned) {
    struct Case {
        const char* name;
        bool readFails;
        Bytes answer;
        bool before, after;
    };
    const Case cases[] = {
        {"running", false, {8, 7, 0, 6}, false, true},
        {"not running", false, {8, 7, 0, 5}, true, false},
        {"no answer read", true, {}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto config = testing::ScriptedBootloader::Pen();
        config.failRead.always = c.readFails;
        testing::ScriptedBootloader f(config);
        f.device->fallback = c.answer;
        f.digitizer.m_bFlashMode = c.before;
        CKorvaneDlg dlg(f.services);
        dlg.Click(*CKorvaneDlg::FindCommand("check-flash"));
        EXPECT_EQ(f.digitizer.m_bFlashMode, c.after);
    }
}

TEST(DialogDeviceRecord, WriteKeepsTheBootloaderVersionItWasTold) {
    testing::ScriptedBootloader f;
    f.device->versionCharacter = '%';
    f.digitizer.m_nFwVersion = FW_VERSION_CURRENT;
    CKorvaneDlg dlg(f.services);
    dlg.Click(*CKorvaneDlg::FindCommand("write"));
    EXPECT_EQ(f.digitizer.m_nBlVersion, '%');
    EXPECT_TRUE(f.digitizer.m_bFlashMode);
    ASSERT_TRUE(dlg.LastUpdate());
    EXPECT_EQ(dlg.LastUpdate()->result, UpdateOutcome::Result::NothingToDo);
}

}  // namespace
}  // namespace korvane
