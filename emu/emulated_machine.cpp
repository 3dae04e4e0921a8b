#include "emu/emulated_machine.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "emu/device_state_store.h"
#include "emu/tarvo_device.h"

namespace korvane::emu {

std::unique_ptr<EmulatedHidBus> OpenEmulatedMachine(const std::string& directory, std::string& error) {
    if (mkdir(directory.c_str(), 0755) != 0 && errno != EEXIST) {
        error = directory + ": " + std::strerror(errno);
        return nullptr;
    }
    const std::string confPath = directory + "/" + kDevicesConfName;
    std::ifstream in(confPath);
    std::string text;
    if (in) {
        std::ostringstream buffer;
        buffer << in.rdbuf();
        text = buffer.str();
    } else if (errno == ENOENT) {
        text = DefaultDevicesConf();
        if (!ReplaceFile(confPath, text.data(), text.size(), error)) return nullptr;
    } else {
        error = confPath + ": " + std::strerror(errno);
        return nullptr;
    }

    std::optional<DevicesConfig> config = ParseDevicesConf(text, confPath, error);
    if (!config) return nullptr;

    std::vector<std::unique_ptr<EmulatedDevice>> devices;
    for (EmulatedDeviceConfig& device : config->devices) {
        if (device.model == DeviceModelKind::Tarvo) {
            std::unique_ptr<TarvoDevice> tarvo = TarvoDevice::Open(std::move(device), directory, error);
            if (!tarvo) return nullptr;
            devices.push_back(std::move(tarvo));
        } else {
            devices.push_back(std::make_unique<EmulatedDevice>(std::move(device)));
        }
    }
    auto bus = std::make_unique<EmulatedHidBus>(config->failEnumeration, std::move(devices));
    if (!bus->CheckLayout(confPath, error)) return nullptr;
    return bus;
}

}  // namespace korvane::emu
