// A machine folder for --emulate: its devices.conf and each device's saved
// state.
#pragma once

#include <memory>
#include <string>

#include "emu/emulated_hid_bus.h"

namespace korvane::emu {

inline constexpr const char* kDevicesConfName = "devices.conf";
inline constexpr const char* kMachineLockName = "korvane.lock";
// Room for 256 devices with the largest descriptors, and their comments.
inline constexpr size_t kMaxDevicesConfBytes = 4 * 1024 * 1024;

enum class MachineUse {
    // Its devices are driven: the folder's lock is taken before any state
    // is read and held while the bus lives; state is saved as it changes.
    Drive,
    // Only looked at: no lock, and a device new to the folder is not saved.
    Look,
};

// Creates the folder and a default devices.conf on first use (at once with
// other runs: creation is atomic and the first one's file stays). The whole
// devices.conf is checked before any device state is made. Nothing on
// failure, with a message naming the file (and line) in error.
std::unique_ptr<EmulatedHidBus> OpenEmulatedMachine(const std::string& directory, MachineUse use, std::string& error);

}  // namespace korvane::emu
