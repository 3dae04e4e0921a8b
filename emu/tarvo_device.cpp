#include "emu/tarvo_device.h"

#include "emu/tarvo_descriptors.h"
#include "image/version_marks.h"

namespace korvane::emu {

std::vector<uint8_t> FactoryFlash(uint16_t firmwareVersion, char bootloaderVersion) {
    std::vector<uint8_t> flash(kFlashSize, 0xFF);
    flash[kBootloaderVersionAddress] = static_cast<uint8_t>(bootloaderVersion);
    flash[kFirmwareVersionAddress] = static_cast<uint8_t>(firmwareVersion & 0xFF);
    flash[kFirmwareVersionAddress + 1] = static_cast<uint8_t>(firmwareVersion >> 8);
    return flash;
}

std::unique_ptr<TarvoDevice> TarvoDevice::Open(EmulatedDeviceConfig config, const std::string& directory,
                                               std::string& error) {
    DeviceStateStore store(directory, config.state);
    TarvoState state;
    if (!store.Load(state, error)) {
        if (!error.empty()) return nullptr;
        state.mode = config.mode;
        state.updateComplete = config.mode == DeviceMode::Firmware;
        state.flash = FactoryFlash(config.version, config.blVersion);
        if (!store.Save(state, error)) return nullptr;
    }
    return std::unique_ptr<TarvoDevice>(new TarvoDevice(std::move(config), std::move(store), std::move(state)));
}

TarvoDevice::TarvoDevice(EmulatedDeviceConfig config, DeviceStateStore store, TarvoState state)
    : EmulatedDevice(std::move(config)), m_store(std::move(store)), m_state(std::move(state)) {}

const std::vector<uint8_t>& TarvoDevice::ReportDescriptor() const {
    if (m_state.mode == DeviceMode::Bootloader) return TarvoBootloaderDescriptor();
    return Config().descriptor.empty() ? TarvoFirmwareDescriptor() : Config().descriptor;
}

uint16_t TarvoDevice::VersionNumber() const {
    return static_cast<uint16_t>(m_state.flash[kFirmwareVersionAddress] |
                                 (m_state.flash[kFirmwareVersionAddress + 1] << 8));
}

char TarvoDevice::BootloaderVersion() const {
    return static_cast<char>(m_state.flash[kBootloaderVersionAddress]);
}

}  // namespace korvane::emu
