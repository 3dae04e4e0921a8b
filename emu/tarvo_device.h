// The emulated Tarvo digitizer: its firmware or its bootloader, its flash,
// and the state it keeps across runs.
#pragma once

#include <memory>
#include <string>

#include "emu/device_state_store.h"
#include "emu/emulated_device.h"

namespace korvane::emu {

class TarvoDevice final : public EmulatedDevice {
public:
    // Loads the saved state, or starts a new device as its config says and
    // saves it. Nothing on failure, with the reason in error.
    static std::unique_ptr<TarvoDevice> Open(EmulatedDeviceConfig config, const std::string& directory,
                                             std::string& error);

    const std::vector<uint8_t>& ReportDescriptor() const override;
    // The firmware version the image in its flash carries.
    uint16_t VersionNumber() const override;
    // The bootloader version character the image in its flash carries.
    char BootloaderVersion() const;

    const TarvoState& State() const { return m_state; }

private:
    TarvoDevice(EmulatedDeviceConfig config, DeviceStateStore store, TarvoState state);

    DeviceStateStore m_store;
    TarvoState m_state;
};

// A new device's flash: erased, with the version marks of the images it
// was shipped with.
std::vector<uint8_t> FactoryFlash(uint16_t firmwareVersion, char bootloaderVersion);

}  // namespace korvane::emu
