/*
 * Opens an emulated machine on a temporary folder and checks what each open reads, writes, refuses
 * and leaves behind. The folder carries the state from one open to the next: devices.conf lists
 * the devices, each device keeps a flash and a state file, and korvane.lock belongs to runs that
 * drive the machine. Looking and driving go through the same call, so several tests do both and
 * compare the file names and the exact error text. One driving machine must be destroyed before
 * another can open the same folder.
 */
#include "emu/emulated_machine.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "emu/tarvo_device.h"
#include "support/files.h"
#include "wire/flash_protocol.h"

namespace korvane::emu {
namespace {

using korvane::testing::ReadFile;
using korvane::testing::TempDir;
using korvane::testing::WriteFile;

// directory_iterator gives entries in no fixed order, so the names are sorted to match the
// alphabetical lists the tests spell out.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The cast is unchecked: it fits only a machine whose first device is a Tarvo device, as the
// default devices.conf gives.
const TarvoDevice& Digitizer(const EmulatedHidBus& bus) { return static_cast<const TarvoDevice&>(*bus.Devices()[0]); }

// A run that finds the machine busy reads nothing: when it gets the
// machine, it sees what the run before it left.
TEST(EmulatedMachine, TheLockComesBeforeAnyStateIsRead) {
    TempDir dir;
    std::string error;
    auto first = OpenEmulatedMachine(dir.Path(), MachineUse::Drive, error);
    ASSERT_TRUE(first) << error;
    EXPECT_FALSE(OpenEmulatedMachine(dir.Path(), MachineUse::Drive, error));
    EXPECT_EQ(error,
              "another korvane is driving the device (it holds " + dir / "korvane.lock" + "); wait for it to finish");
    const auto looking = OpenEmulatedMachine(dir.Path(), MachineUse::Look, error);  // list only reads
    ASSERT_TRUE(looking) << error;
    EXPECT_FALSE(looking->ClaimDevices(error));

    const HidHandle handle = first->Open(*(*first->PresentInterfaces())->InterfacePath(0)).ValueOr(kNoDevice);
    // The mode changes only after the refused open above, so the Bootloader seen through second
    // must come from state read once the lock was free.
    ASSERT_TRUE(first->SetFeature(handle, std::vector<uint8_t>{REPORT_ID_FLASH_SWITCH, FLASH_SWITCH_ENTER}));
    // Destroying the machine releases its lock; while first lives, the next Drive open would be
    // refused like the earlier one.
    first.reset();
    const auto second = OpenEmulatedMachine(dir.Path(), MachineUse::Drive, error);
    ASSERT_TRUE(second) << error;
    EXPECT_EQ(Digitizer(*second).State().mode, DeviceMode::Bootloader);
}

TEST(EmulatedMachine, LookingAtANewDeviceSavesNothingDrivingItSavesIt) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(OpenEmulatedMachine(dir.Path(), MachineUse::Look, error)) << error;
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"devices.conf"});
    ASSERT_TRUE(OpenEmulatedMachine(dir.Path(), MachineUse::Drive, error)) << error;
    // The driving machine was a temporary and is already gone here, so korvane.lock outlives the
    // lock itself: finding the file does not mean that someone holds it.
    EXPECT_EQ(Names(dir.Path()),
              (std::vector<std::string>{"device0.flash", "device0.state", "devices.conf", "korvane.lock"}));
}

// A refused devices.conf leaves nothing behind: every line is checked
// before any device's state is made.
TEST(EmulatedMachine, AFileRefusedAtItsLastSectionCreatesNoState) {
    TempDir dir;
    std::string conf;
    for (int index = 0; index <= 255; ++index) {
        conf += "[device]\nindex = " + std::to_string(index) + "\npath = emu/tarv" + std::to_string(index) +
                "\nmodel = tarvo\n";
    }
    conf += "[device]\nindex = 7\npath = emu/late\nmodel = tarvo\n";
    WriteFile(dir / "devices.conf", conf);
    std::string error;
    EXPECT_FALSE(OpenEmulatedMachine(dir.Path(), MachineUse::Drive, error));
    EXPECT_EQ(error, dir / "devices.conf" + ":1025: interface index 7 is already taken by the device of line 29");
    // Driving takes the lock before it reads devices.conf, so the lock file is there even though
    // the open was refused.
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"devices.conf", "korvane.lock"}));
}

// A deleted flash image does not reset the device, not even for list.
TEST(EmulatedMachine, ADeviceMissingItsFlashIsRefusedAndItsStateKept) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(OpenEmulatedMachine(dir.Path(), MachineUse::Drive, error)) << error;
    // This text differs from a fresh device's state, so a silent reset would show in the
    // comparison at the end.
    WriteFile(dir / "device0.state", "mode = bootloader\nupdate-complete = 0\n");
    std::filesystem::remove(dir / "device0.flash");
    for (MachineUse use : {MachineUse::Look, MachineUse::Drive}) {
        EXPECT_FALSE(OpenEmulatedMachine(dir.Path(), use, error));
        EXPECT_EQ(error, dir / "device0.flash" +
                             ": missing beside device0.state; delete device0.state too to start the device afresh");
    }
    EXPECT_EQ(ReadFile(dir / "device0.state"), "mode = bootloader\nupdate-complete = 0\n");
}

// A first use killed between its flash and its state (the state's
// temporary file left behind): list shows the new device without saving
// anything, and the next run that drives the machine sets it up and clears
// the leftover.
TEST(EmulatedMachine, AFirstUseCutShortIsRedoneByTheNextRun) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(OpenEmulatedMachine(dir.Path(), MachineUse::Drive, error)) << error;
    // Flash without state is the opposite of the test above: it marks a first use that never
    // finished, so it is redone and not refused.
    std::filesystem::remove(dir / "device0.state");
    WriteFile(dir / "device0.state.korvane-new-q7Ls2W", "mode = fir");
    const std::vector<std::string> cutShort = Names(dir.Path());
    {
        const auto looking = OpenEmulatedMachine(dir.Path(), MachineUse::Look, error);
        ASSERT_TRUE(looking) << error;
        EXPECT_EQ(Digitizer(*looking).VersionNumber(), 0x2307);
        EXPECT_EQ(Names(dir.Path()), cutShort);
    }
    const auto driving = OpenEmulatedMachine(dir.Path(), MachineUse::Drive, error);
    ASSERT_TRUE(driving) << error;
    EXPECT_EQ(Names(dir.Path()),
              (std::vector<std::string>{"device0.flash", "device0.state", "devices.conf", "korvane.lock"}));
    // With a start position of 0, rfind can match only at the very beginning, so this tests a
    // prefix. The full first line shows that the cut-off "mode = fir" was not taken over.
    EXPECT_EQ(ReadFile(dir / "device0.state").rfind("mode = firmware\n", 0), 0u);
}

TEST(EmulatedMachine, AnEmptyOrLinkedAwayDevicesConfIsNamed) {
    TempDir dir;
    WriteFile(dir / "devices.conf", "");
    std::string error;
    EXPECT_FALSE(OpenEmulatedMachine(dir.Path(), MachineUse::Drive, error));
    EXPECT_EQ(error, dir / "devices.conf" + ": is empty; delete it to have the default digitizer written anew");
    std::filesystem::remove(dir / "devices.conf");
    std::error_code linked;
    // The error_code overload reports a platform that cannot make links without throwing, so the
    // test can skip; the empty-file checks above have run by then.
    std::filesystem::create_symlink(dir / "elsewhere.conf", dir / "devices.conf", linked);
    if (linked) GTEST_SKIP() << "no symbolic links here: " << linked.message();
    EXPECT_FALSE(OpenEmulatedMachine(dir.Path(), MachineUse::Drive, error));
    EXPECT_EQ(error, dir / "devices.conf" + ": is a link to a file that does not exist");
    // Writing the target mends the same link, which shows that only the dangling link was refused.
    WriteFile(dir / "elsewhere.conf", DefaultDevicesConf());
    EXPECT_TRUE(OpenEmulatedMachine(dir.Path(), MachineUse::Drive, error)) << error;  // the user's own link
}

}  // namespace
}  // namespace korvane::emu
