#include "emu/emulated_machine.h"

#include "emu/replay_device.h"
#include "emu/tarvo_device.h"
#include "platform/atomic_file.h"
#include "platform/bounded_read.h"
#include "platform/instance_lock.h"
#include "platform/new_folder.h"

namespace korvane::emu {

namespace {

// The folder's devices.conf, written with the default digitizer when there
// is none yet. It is the user's file: it may be a link to one kept
// elsewhere.
std::optional<std::string> ReadDevicesConf(const std::string& path, std::string& error) {
    const BoundedRead how{kMaxDevicesConfBytes, LinkPolicy::Follow};
    bool missing = false;
    std::optional<std::string> text = ReadBoundedFile(path, how, missing, error);
    if (!text && missing) {
        const std::string fresh = DefaultDevicesConf();
        if (!WriteFileAtomically(path, fresh, ExistingFile::Keep, error)) return std::nullopt;
        text = ReadBoundedFile(path, how, missing, error);
        if (missing) error = path + ": is a link to a file that does not exist";
    }
    if (text && text->empty()) {
        error = path + ": is empty; delete it to have the default digitizer written anew";
        return std::nullopt;
    }
    return text;
}

}  // namespace

std::unique_ptr<EmulatedHidBus> OpenEmulatedMachine(const std::string& directory, MachineUse use, std::string& error) {
    if (!MakeFolder(directory, error)) return nullptr;
    // Before any state is read, so that a run which found the machine busy
    // never writes back what it read before the other run changed it.
    std::unique_ptr<InstanceLock> lock;
    if (use == MachineUse::Drive) {
        lock = InstanceLock::OnFile(directory + "/" + kMachineLockName, error);
        if (!lock) return nullptr;
    }

    const std::string confPath = directory + "/" + kDevicesConfName;
    const std::optional<std::string> text = ReadDevicesConf(confPath, error);
    if (!text) return nullptr;
    std::optional<DevicesConfig> config = ParseDevicesConf(*text, confPath, error);
    if (!config) return nullptr;

    const auto stateUse = use == MachineUse::Drive ? TarvoDevice::StateUse::Save : TarvoDevice::StateUse::Look;
    std::vector<std::unique_ptr<EmulatedDevice>> devices;
    for (EmulatedDeviceConfig& device : config->devices) {
        if (device.model == DeviceModelKind::Tarvo) {
            std::unique_ptr<TarvoDevice> tarvo = TarvoDevice::Open(std::move(device), directory, stateUse, error);
            if (!tarvo) return nullptr;
            devices.push_back(std::move(tarvo));
        } else if (device.model == DeviceModelKind::Replay) {
            std::unique_ptr<ReplayDevice> replay = ReplayDevice::Open(std::move(device), directory, error);
            if (!replay) return nullptr;
            devices.push_back(std::move(replay));
        } else {
            devices.push_back(std::make_unique<EmulatedDevice>(std::move(device)));
        }
    }
    auto bus = std::make_unique<EmulatedHidBus>(config->failEnumeration, std::move(devices));
    if (use == MachineUse::Drive) {
        bus->KeepLocked(std::move(lock));
    } else {
        bus->OpenedToLook();
    }
    return bus;
}

}  // namespace korvane::emu
