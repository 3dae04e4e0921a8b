// A machine folder for --emulate: its devices.conf and each device's saved
// state.
#pragma once

#include <memory>
#include <string>

#include "emu/emulated_hid_bus.h"

namespace korvane::emu {

inline constexpr const char* kDevicesConfName = "devices.conf";

// Creates the folder and a default devices.conf on first use. Nothing on
// failure, with a message naming the file (and line) in error.
std::unique_ptr<EmulatedHidBus> OpenEmulatedMachine(const std::string& directory, std::string& error);

}  // namespace korvane::emu
