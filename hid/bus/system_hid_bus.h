// The HID interfaces of the machine korvane runs on: the kernel's hidraw
// nodes on Linux, the HID class driver's interfaces on Windows. Each
// platform's backend file implements these.
#pragma once

#include <memory>
#include <string>

#include "hid/bus/hid_bus.h"

namespace korvane {

std::unique_ptr<HidBus> OpenSystemHidBus();

// What lets the user open a digitizer interface that was refused for lack
// of permission.
std::string PermissionRemedy();

}  // namespace korvane
