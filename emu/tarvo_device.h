// The emulated Tarvo digitizer: its firmware or its bootloader, its flash,
// and the state it keeps across runs.
//
// How it behaves, all in one place:
// - Running its firmware, it takes the switch request (report 2, byte 1 = 2)
//   and starts its bootloader on the same interface, without enumerating
//   again. It ignores report 7 requests; report 8 then reads 8, 0, 0, 0.
// - Running its bootloader, every report 7 request sets the answer that
//   report 8 returns until the next request: 8, the command, the request's
//   byte 2, and a status:
//     check (7): 6, flash mode active;
//     query (4) with 0xFD: the bootloader version character in its flash,
//       0xFF when that mark is erased; any other query: 0xFF;
//     unlock (6): 0; the flash may now be erased;
//     erase (0): 0 once the sector is erased; 1 while locked; 2 when byte 3
//       does not repeat the sector or byte 4 is not the check byte; 3 for a
//       sector past 4;
//     write (1): programs the 64-byte block: 0 when done; 1 while locked;
//       2 for a wrong check byte; 3 for a block outside its area (bootloader
//       area 1: 0x3000-0x3FFF and the end-of-image block 0x1FC0-0x1FFF;
//       firmware area 0: 0x4000-0xFFFF); 4 when a byte would need a bit
//       that is not erased (programming only clears bits); nothing is
//       written unless it answers 0;
//     verify (2): compares the block with its flash: 0 when equal, 5 when
//       not, 2 for a wrong check byte, 3 past the end of the flash. An equal
//       end-of-image block marks the last update complete;
//     reset start (3): no answer; it leaves the bootloader and restarts;
//     any other command: 0xFF.
//   A switch request is ignored. Programming a block that changes the
//   firmware or the end-of-image block leaves the update incomplete until
//   the end-of-image block is verified again; the bootloader's sector is
//   not part of the update's completion.
// - Unplugged (the disappear-after fault), it comes back as a restart leaves it.
// - Restarting, it drops off the bus (requests on old handles fail) and
//   enumerates again: with its firmware's descriptor if the last update
//   completed, else with its bootloader's. The flash is locked again. The
//   version number it enumerates with is fixed until it enumerates again:
//   its firmware's version mark when the firmware runs, 0 when the
//   bootloader runs for want of a complete firmware.
// - Erasing a firmware sector also erases the end-of-image block, so the
//   update is incomplete until that block is written and verified again.
// - A bootloader without a version mark (its sector erased, its last
//   block not written again) answers the version query with 0xFF, so that
//   a half-written bootloader shows. Erasing or writing its sector leaves
//   the firmware's completion as it was.
// - Its flash sectors: 4 = 0x3000-0x3FFF (bootloader), 3 = 0x4000-0x5FFF,
//   2 = 0x6000-0x7FFF, 1 = 0x8000-0xBFFF, 0 = 0xC000-0xFFFF (firmware).
// - Reports it does not have stall (EPIPE). Its state is saved after every
//   request that changes it; a request whose change cannot be saved fails
//   with EIO, as a device that cannot program its flash fails, and the
//   first reason is kept for the user (StorageProblem).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "emu/device_state_store.h"
#include "emu/emulated_device.h"

namespace korvane::emu {

struct FlashSector {
    uint32_t first;
    uint32_t end;  // one past the last address
};
// The sector's address range, or nothing past sector 4.
std::optional<FlashSector> SectorRange(int sector);

// Status bytes of the bootloader's answers beyond the protocol's own.
inline constexpr uint8_t kStatusLocked = 1;
inline constexpr uint8_t kStatusBadRequest = 2;
inline constexpr uint8_t kStatusNoSuchSector = 3;  // also: a block outside its area
inline constexpr uint8_t kStatusNotErased = 4;
inline constexpr uint8_t kStatusMismatch = 5;
inline constexpr uint8_t kStatusNotSaved = 0xFE;  // the change could not be kept: the request fails
inline constexpr uint8_t kStatusUnknown = 0xFF;

class TarvoDevice final : public EmulatedDevice {
public:
    enum class StateUse {
        Save,  // the device is driven: a new one is saved at once, and every change as it happens
        Look,  // it is only looked at: a new one is not saved
    };
    // Loads the saved state, or starts a new device as its config says.
    // Nothing on failure, with the reason in error.
    static std::unique_ptr<TarvoDevice> Open(EmulatedDeviceConfig config, const std::string& directory, StateUse use,
                                             std::string& error);

    const std::vector<uint8_t>& ReportDescriptor() const override;
    // The version number it enumerated with.
    uint16_t VersionNumber() const override;
    // The firmware version the image in its flash carries.
    uint16_t FirmwareVersionMark() const;
    // The bootloader version character the image in its flash carries.
    char BootloaderVersion() const;

    const TarvoState& State() const { return m_state; }
    std::string StorageProblem() const override { return m_storageProblem; }

protected:
    int OnSetFeature(std::span<const uint8_t> report) override;
    int OnGetFeature(std::array<uint8_t, kMaxFeatureReport>& report, size_t& length) override;
    // Unplugged: it will power up as a restart leaves it.
    void OnDisappear() override;

private:
    TarvoDevice(EmulatedDeviceConfig config, DeviceStateStore store, TarvoState state);

    int TakeRequest(std::span<const uint8_t> request);
    uint8_t Erase(std::span<const uint8_t> request);
    uint8_t Program(std::span<const uint8_t> request);
    uint8_t Compare(std::span<const uint8_t> request);
    // Saves the state file; when it cannot, the state goes back to what
    // was last saved and EIO is returned.
    int Saved();
    // Puts bytes into the flash at first and saves them; when they cannot
    // be saved, the flash stays as it was.
    bool ChangeFlash(uint32_t first, std::span<const uint8_t> bytes);
    // Notes the first reason a save failed; returns saved.
    bool Kept(bool saved, const std::string& error);
    void Restart();

    DeviceStateStore m_store;
    TarvoState m_state;
    TarvoFlags m_saved;  // as the state file has it
    std::array<uint8_t, 4> m_answer = {8, 0, 0, 0};
    std::string m_storageProblem;
};

// A new device's flash: erased, with the version marks of the images it
// was shipped with and the end-of-image block of its last update.
std::vector<uint8_t> FactoryFlash(uint16_t firmwareVersion, char bootloaderVersion);

}  // namespace korvane::emu
