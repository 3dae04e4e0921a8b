#include "emu/tarvo_device.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "emu/emulated_machine.h"
#include "image/version_marks.h"
#include "support/read_error.h"
#include "support/files.h"
#include "wire/flash_protocol.h"

namespace korvane::emu {
namespace {

using Bytes = std::vector<uint8_t>;
using korvane::testing::ReadFile;
using korvane::testing::TempDir;
using korvane::testing::WriteFile;

// Drives the emulated digitizer through the HID layer, as the tool does.
class TarvoDeviceTest : public ::testing::Test {
protected:
    void Boot(const std::string& extraKeys = "") {
        if (!extraKeys.empty()) {
            WriteFile(dir / "devices.conf", "[device]\nindex = 0\npath = emu/tarv\nmodel = tarvo\n" + extraKeys);
        }
        std::string error;
        bus.reset();  // a run at a time: the machine's lock goes with it
        bus = OpenEmulatedMachine(dir.Path(), MachineUse::Drive, error);
        ASSERT_TRUE(bus) << error;
        device = static_cast<TarvoDevice*>(bus->Devices()[0].get());
        handle = bus->Open(*(*bus->PresentInterfaces())->InterfacePath(0)).ValueOr(kNoDevice);
        ASSERT_NE(handle, kNoDevice);
    }
    void SetUp() override { Boot(); }

    HidStatus Send(Bytes request) {
        request.resize(74, 0);
        return bus->SetFeature(handle, request);
    }
    HidStatus Request(uint8_t command, uint8_t byte2 = 0) { return Send({REPORT_ID_FLASH_REQUEST, command, byte2}); }
    HidStatus EraseRequest(uint8_t sector) {
        return Send({7, 0, sector, sector, static_cast<uint8_t>(0xA8 - 2 * sector)});
    }
    Bytes Answer() {
        Bytes answer = {REPORT_ID_FLASH_REPLY, 0, 0, 0};
        EXPECT_TRUE(bus->GetFeature(handle, answer));
        return answer;
    }
    uint16_t UsagePage() {
        const HidHandle h = bus->Open(*(*bus->PresentInterfaces())->InterfacePath(0)).ValueOr(kNoDevice);
        const uint16_t page = bus->GetPreparsedData(h)->Caps.UsagePage;
        bus->Close(h);
        return page;
    }
    void EnterBootloader() { ASSERT_TRUE(Send({REPORT_ID_FLASH_SWITCH, FLASH_SWITCH_ENTER})); }

    TempDir dir;
    std::unique_ptr<EmulatedHidBus> bus;
    TarvoDevice* device = nullptr;
    HidHandle handle = kNoDevice;
};

TEST_F(TarvoDeviceTest, FirmwareTakesOnlyTheSwitchAndTheBootloaderRunsOnTheSameInterface) {
    EXPECT_TRUE(Request(FLASH_CMD_CHECK));
    EXPECT_EQ(Answer(), (Bytes{8, 0, 0, 0}));  // the firmware does not answer requests
    EnterBootloader();
    EXPECT_EQ(device->State().mode, DeviceMode::Bootloader);
    EXPECT_EQ(UsagePage(), 0x0D);  // no re-enumeration
    EXPECT_TRUE(Request(FLASH_CMD_CHECK));
    EXPECT_EQ(Answer(), (Bytes{8, 7, 0, FLASH_MODE_ACTIVE}));
    EXPECT_TRUE(Request(FLASH_CMD_QUERY, FLASH_QUERY_BL_VERSION));
    EXPECT_EQ(Answer(), (Bytes{8, 4, 0xFD, '$'}));
    EXPECT_EQ(Answer(), (Bytes{8, 4, 0xFD, '$'}));  // the answer stays until the next request
    EXPECT_TRUE(Request(0x55, 9));
    EXPECT_EQ(Answer(), (Bytes{8, 0x55, 9, kStatusUnknown}));
}

TEST_F(TarvoDeviceTest, EraseNeedsUnlockAndAWellFormedRequest) {
    EnterBootloader();
    const std::vector<uint8_t> before = device->State().flash;
    ASSERT_TRUE(EraseRequest(3));
    EXPECT_EQ(Answer(), (Bytes{8, 0, 3, kStatusLocked}));
    EXPECT_EQ(device->State().flash, before);

    ASSERT_TRUE(Request(FLASH_CMD_UNLOCK));
    EXPECT_EQ(Answer(), (Bytes{8, 6, 0, 0}));
    ASSERT_TRUE(Send({7, 0, 3, 3, 0x00}));  // wrong check byte
    EXPECT_EQ(Answer(), (Bytes{8, 0, 3, kStatusBadRequest}));
    ASSERT_TRUE(Send({7, 0, 3, 2, static_cast<uint8_t>(0xAF - 7 - 3 - 2)}));  // sector not repeated
    EXPECT_EQ(Answer(), (Bytes{8, 0, 3, kStatusBadRequest}));
    ASSERT_TRUE(EraseRequest(5));
    EXPECT_EQ(Answer(), (Bytes{8, 0, 5, kStatusNoSuchSector}));
    EXPECT_EQ(device->State().flash, before);

    ASSERT_TRUE(EraseRequest(3));
    EXPECT_EQ(Answer(), (Bytes{8, 0, 3, 0}));
    EXPECT_EQ(device->FirmwareVersionMark(), 0xFFFF);  // it lived there
    EXPECT_EQ(device->VersionNumber(), 0x2307);        // fixed until it enumerates again
    EXPECT_EQ(device->BootloaderVersion(), '$');
    EXPECT_EQ(ReadFile(dir / "device0.flash"), std::string(device->State().flash.begin(), device->State().flash.end()));
}

TEST(TarvoSectors, CoverTheBootloaderAndTheFirmwareWithoutOverlap) {
    std::vector<int> owner(kFlashSize, -1);
    for (int s = 0; s < FLASH_SECTOR_COUNT; ++s) {
        const auto range = SectorRange(s);
        ASSERT_TRUE(range);
        for (uint32_t a = range->first; a < range->end; ++a) {
            EXPECT_EQ(owner[a], -1);
            owner[a] = s;
        }
    }
    EXPECT_EQ(owner[kBootloaderVersionAddress], 4);
    EXPECT_EQ(owner[0x3BBF], 4);
    EXPECT_EQ(owner[kFirmwareVersionAddress], 3);
    EXPECT_EQ(owner[0xFFBF], 0);
    EXPECT_FALSE(SectorRange(5));
}

TEST_F(TarvoDeviceTest, ResetReenumeratesAsWhatCanRun) {
    EnterBootloader();
    ASSERT_TRUE(Request(FLASH_CMD_RESET_START));
    // Dropped off the bus: the old handle is dead.
    const HidStatus dead = Request(FLASH_CMD_CHECK);
    EXPECT_FALSE(dead);
    EXPECT_EQ(dead.Error().code, testing::PlatformCode(ENODEV));
    EXPECT_EQ(UsagePage(), 0x0D);  // nothing erased: the firmware runs again

    handle = bus->Open(*(*bus->PresentInterfaces())->InterfacePath(0)).ValueOr(kNoDevice);
    EnterBootloader();
    ASSERT_TRUE(Request(FLASH_CMD_UNLOCK));
    ASSERT_TRUE(EraseRequest(0));
    ASSERT_TRUE(Request(FLASH_CMD_RESET_START));
    EXPECT_EQ(UsagePage(), 0xFF00);  // an interrupted update: the bootloader stays
    EXPECT_EQ(device->State().mode, DeviceMode::Bootloader);
    EXPECT_EQ(device->VersionNumber(), 0);             // no firmware it could vouch for
    EXPECT_EQ(device->FirmwareVersionMark(), 0x2307);  // sector 0 went, the mark in sector 3 did not
    EXPECT_FALSE(device->State().unlocked);

    // A power cycle keeps all of it.
    Boot();
    EXPECT_EQ(UsagePage(), 0xFF00);
    EXPECT_EQ(device->State().flash[0xC000], 0xFF);
    EXPECT_TRUE(Request(FLASH_CMD_CHECK));
    EXPECT_EQ(Answer(), (Bytes{8, 7, 0, FLASH_MODE_ACTIVE}));
}

TEST_F(TarvoDeviceTest, ANewDeviceStartsAsItsConfigSays) {
    Boot("version = 0x2309\nbl-version = %\nmode = bootloader\nstate = other\n");
    EXPECT_EQ(device->FirmwareVersionMark(), 0x2309);
    EXPECT_EQ(device->VersionNumber(), 0);  // a bootloader that runs for want of firmware knows none
    EXPECT_EQ(device->BootloaderVersion(), '%');
    EXPECT_EQ(UsagePage(), 0xFF00);
    EXPECT_EQ(ReadFile(dir / "other.state"),
              "mode = bootloader\nenumerated = bootloader\nunlocked = 0\nupdate-complete = 0\nversion = 0x0000\n");
}

// A block request as the tool builds it.
Bytes Block(uint8_t command, uint8_t counter, uint32_t address, uint8_t area, Bytes data) {
    data.resize(FLASH_BLOCK_SIZE, 0xFF);  // erased bytes stay as they are
    Bytes request(FLASH_BLOCK_REQUEST_LENGTH);
    const uint8_t header[] = {7,    command, counter, static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8),
                              area, 0,       8};
    std::copy(std::begin(header), std::end(header), request.begin());
    std::copy(data.begin(), data.end(), request.begin() + 8);
    uint8_t headerSum = 0, dataSum = 0;
    for (uint8_t b : header) headerSum = static_cast<uint8_t>(headerSum + b);
    for (uint8_t b : data) dataSum = static_cast<uint8_t>(dataSum + b);
    request[72] = static_cast<uint8_t>(0xAF - headerSum);
    request[73] = static_cast<uint8_t>(0 - dataSum);
    return request;
}

TEST_F(TarvoDeviceTest, WritingProgramsOnlyErasedUnlockedFlashInItsArea) {
    EnterBootloader();
    const Bytes data = {0x12, 0x34, 0x56};
    ASSERT_TRUE(Send(Block(1, 9, 0x4000, FLASH_AREA_FIRMWARE, data)));
    EXPECT_EQ(Answer(), (Bytes{8, 1, 9, kStatusLocked}));
    ASSERT_TRUE(Request(FLASH_CMD_UNLOCK));
    // Factory flash holds the version mark at 0x4010: 0xFF there needs bits it lacks.
    ASSERT_TRUE(Send(Block(1, 9, 0x4000, FLASH_AREA_FIRMWARE, data)));
    EXPECT_EQ(Answer(), (Bytes{8, 1, 9, kStatusNotErased}));
    ASSERT_TRUE(EraseRequest(3));
    struct Case {
        Bytes request;
        uint8_t status;
    };
    Bytes badCheck = Block(1, 1, 0x4040, FLASH_AREA_FIRMWARE, data);
    badCheck.back() ^= 1;
    const Case cases[] = {
        {Block(1, 0, 0x4000, FLASH_AREA_FIRMWARE, data), 0},
        {Block(1, 1, 0x4000, FLASH_AREA_FIRMWARE, {0xFF, 0xFF, 0xFF}), kStatusNotErased},  // bits already cleared
        {badCheck, kStatusBadRequest},
        {Block(1, 1, 0x4040, FLASH_AREA_BOOTLOADER, data), kStatusNoSuchSector},  // firmware address, bootloader area
        {Block(1, 1, 0x3FE0, FLASH_AREA_FIRMWARE, data), kStatusNoSuchSector},
        {Block(1, 1, 0xFFE0, FLASH_AREA_FIRMWARE, data), kStatusNoSuchSector},  // runs past the flash
        {Block(2, 3, 0x4000, FLASH_AREA_FIRMWARE, data), 0},                    // verify: equal
        {Block(2, 3, 0x4000, FLASH_AREA_FIRMWARE, {0x12}), kStatusMismatch},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Send(c.request));
        EXPECT_EQ(Answer(), (Bytes{8, c.request[1], c.request[2], c.status}))
            << int(c.request[3]) << " " << int(c.request[4]);
    }
    EXPECT_EQ(device->State().flash[0x4000], 0x12);
    EXPECT_EQ(device->State().flash[0x4003], 0xFF);
    EXPECT_EQ(ReadFile(dir / "device0.flash").substr(0x4000, 4), std::string("\x12\x34\x56\xFF", 4));
}

TEST_F(TarvoDeviceTest, TheVerifiedEndOfImageBlockCompletesTheUpdate) {
    EnterBootloader();
    ASSERT_TRUE(Request(FLASH_CMD_UNLOCK));
    ASSERT_TRUE(EraseRequest(2));
    EXPECT_FALSE(device->State().updateComplete);
    Bytes marker(FLASH_BLOCK_SIZE, 0xFF);
    marker[END_OF_IMAGE_ZERO_BYTE] = 0;
    ASSERT_TRUE(Send(Block(2, 2, END_OF_IMAGE_ADDRESS, FLASH_AREA_BOOTLOADER, marker)));
    EXPECT_EQ(Answer(), (Bytes{8, 2, 2, kStatusMismatch}));  // erased with the firmware
    ASSERT_TRUE(Send(Block(1, 1, END_OF_IMAGE_ADDRESS, FLASH_AREA_BOOTLOADER, marker)));
    EXPECT_EQ(Answer(), (Bytes{8, 1, 1, 0}));
    EXPECT_FALSE(device->State().updateComplete);  // written, not yet verified
    ASSERT_TRUE(Send(Block(2, 2, END_OF_IMAGE_ADDRESS, FLASH_AREA_BOOTLOADER, marker)));
    EXPECT_EQ(Answer(), (Bytes{8, 2, 2, 0}));
    EXPECT_TRUE(device->State().updateComplete);
    ASSERT_TRUE(Request(FLASH_CMD_RESET_START));
    EXPECT_EQ(UsagePage(), 0x0D);
}

// The saved flash and the saved state never disagree about completion: the
// state that marks the update incomplete goes before the first new byte,
// and when it cannot be saved the block is refused and the flash kept.
TEST_F(TarvoDeviceTest, AChangedImageIsSavedAsIncompleteBeforeItsFirstBlock) {
    EnterBootloader();
    ASSERT_TRUE(Request(FLASH_CMD_UNLOCK));
    ASSERT_TRUE(Send(Block(1, 1, 0x5000, FLASH_AREA_FIRMWARE, {0x5A})));
    EXPECT_EQ(Answer(), (Bytes{8, 1, 1, 0}));
    EXPECT_NE(ReadFile(dir / "device0.state").find("update-complete = 0"), std::string::npos);
    // Unchanged bytes change nothing, so the state need not be saved.
    ASSERT_TRUE(Send(Block(1, 2, 0x5000, FLASH_AREA_FIRMWARE, {0x5A})));
    EXPECT_EQ(Answer(), (Bytes{8, 1, 2, 0}));
}

TEST_F(TarvoDeviceTest, ABlockWhoseIncompleteStateCannotBeSavedIsRefusedAndTheFlashKept) {
    EnterBootloader();
    ASSERT_TRUE(Request(FLASH_CMD_UNLOCK));
    const std::string flashBefore = ReadFile(dir / "device0.flash");
    // As on a full disk: the state file cannot be replaced, while the flash
    // image, written in place, still could be.
    ASSERT_EQ(std::rename((dir / "device0.state").c_str(), (dir / "state.saved").c_str()), 0);
    std::filesystem::create_directory(dir / "device0.state");
    const HidStatus refused = Send(Block(1, 1, 0x5000, FLASH_AREA_FIRMWARE, {0x5A}));
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.Error().code, testing::PlatformCode(EIO));
    EXPECT_EQ(ReadFile(dir / "device0.flash"), flashBefore);
    EXPECT_EQ(device->StorageProblem(), dir / "device0.state" + ": Is a directory");
    EXPECT_NE(ReadFile(dir / "state.saved").find("update-complete = 1"), std::string::npos);
}

// Its bootloader's version is what its flash holds, so a half-written
// bootloader shows; the bootloader's sector is not the firmware's
// completion, which the bootloader's erase and write leave as they were.
TEST_F(TarvoDeviceTest, TheBootloaderTellsTheVersionMarkItsFlashHolds) {
    EnterBootloader();
    ASSERT_TRUE(Request(FLASH_CMD_UNLOCK));
    ASSERT_TRUE(EraseRequest(4));
    ASSERT_TRUE(Request(FLASH_CMD_QUERY, FLASH_QUERY_BL_VERSION));
    EXPECT_EQ(Answer(), (Bytes{8, 4, 0xFD, 0xFF}));
    Bytes withMark(FLASH_BLOCK_SIZE, 0x11);
    withMark[kBootloaderVersionAddress % FLASH_BLOCK_SIZE] = '%';
    ASSERT_TRUE(Send(Block(1, 0, kBootloaderVersionAddress & ~0x3Fu, FLASH_AREA_BOOTLOADER, withMark)));
    EXPECT_EQ(Answer(), (Bytes{8, 1, 0, 0}));
    ASSERT_TRUE(Request(FLASH_CMD_QUERY, FLASH_QUERY_BL_VERSION));
    EXPECT_EQ(Answer(), (Bytes{8, 4, 0xFD, '%'}));
    EXPECT_TRUE(device->State().updateComplete);
    EXPECT_NE(ReadFile(dir / "device0.state").find("update-complete = 1"), std::string::npos);
    // So it restarts into its firmware, with the version it had.
    ASSERT_TRUE(Request(FLASH_CMD_RESET_START));
    EXPECT_EQ(UsagePage(), 0x0D);
    EXPECT_EQ(device->VersionNumber(), 0x2307);
}

TEST_F(TarvoDeviceTest, ACorruptSavedStateIsRefused) {
    bus.reset();
    WriteFile(dir / "device0.flash", "short");
    std::string error;
    EXPECT_FALSE(OpenEmulatedMachine(dir.Path(), MachineUse::Drive, error));
    EXPECT_EQ(error, dir / "device0.flash" + ": expected 65536 bytes, found 5");
}

TEST_F(TarvoDeviceTest, ADeviceThatDisappearsFailsEveryLaterRequestAndLeavesTheBus) {
    Boot("disappear-after = 2\n");
    EXPECT_TRUE(Send({REPORT_ID_FLASH_SWITCH, FLASH_SWITCH_ENTER}));
    EXPECT_TRUE(Request(FLASH_CMD_CHECK));
    // Gone from the bus at once, as a device that is pulled, before anyone asks it more.
    EXPECT_FALSE((*bus->PresentInterfaces())->InterfacePath(0));
    const HidStatus gone = Request(FLASH_CMD_CHECK);
    EXPECT_FALSE(gone);
    EXPECT_EQ(gone.Error().code, testing::PlatformCode(ENODEV));
    Bytes answer = {8, 0, 0, 0};
    EXPECT_FALSE(bus->GetFeature(handle, answer));
    EXPECT_FALSE((*bus->PresentInterfaces())->InterfacePath(0));
    // Back on the next run as from a power cycle: nothing was erased, so its firmware runs.
    EXPECT_NE(ReadFile(dir / "device0.state").find("mode = firmware\nenumerated = firmware\nunlocked = 0"),
              std::string::npos);
}

// stall-after: from the request it names on, the device answers nothing;
// each request waits out the transport's timeout on the run's clock and
// fails as a request left unanswered, and its flash sees none of them.
TEST_F(TarvoDeviceTest, AHungDeviceLeavesEveryRequestFromItsNthUnansweredForTheTransportsTimeout) {
    Boot("stall-after = 3\n");
    VirtualClock clock;
    bus->UseTransportClock(clock);
    EnterBootloader();
    ASSERT_TRUE(Request(FLASH_CMD_UNLOCK));
    EXPECT_TRUE(clock.Waits().empty());
    Bytes answer = {8, 0, 0, 0};
    const HidStatus read = bus->GetFeature(handle, answer);
    EXPECT_FALSE(read);
    EXPECT_EQ(read.Error().code, testing::PlatformCode(kUnansweredErrno));
    EXPECT_EQ(read.Error().kind, HidErrorKind::Unanswered);
    const HidStatus sent = EraseRequest(3);
    EXPECT_FALSE(sent);
    EXPECT_EQ(sent.Error().kind, HidErrorKind::Unanswered);
    EXPECT_EQ(clock.Waits(), (std::vector<uint32_t>{5000, 5000}));
    EXPECT_EQ(device->FirmwareVersionMark(), 0x2307);            // the erase never reached it
    EXPECT_TRUE((*bus->PresentInterfaces())->InterfacePath(0));  // still on the bus
}

TEST_F(TarvoDeviceTest, InjectedFaultsStrikeAtTheirRequest) {
    Boot("fail-send = 2\nfail-read = 1\nreject-answer = 2\n");
    EnterBootloader();
    const HidStatus failed = Request(FLASH_CMD_CHECK);  // the second send
    EXPECT_FALSE(failed);
    EXPECT_EQ(failed.Error().code, testing::PlatformCode(EIO));
    EXPECT_TRUE(Request(FLASH_CMD_CHECK));
    Bytes answer = {8, 0, 0, 0};
    EXPECT_FALSE(bus->GetFeature(handle, answer));                    // the first read
    EXPECT_EQ(Answer(), (Bytes{8, 7 ^ 0x80, 0, FLASH_MODE_ACTIVE}));  // the second is garbled
    EXPECT_EQ(Answer(), (Bytes{8, 7, 0, FLASH_MODE_ACTIVE}));
}

}  // namespace
}  // namespace korvane::emu
