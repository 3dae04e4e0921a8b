// The failure this platform's own HID calls give where a POSIX errno value
// names what went wrong: what an emulated device's fault looks like to the
// user, so that on Windows it reads as Windows' codes do
// (ERROR_DEVICE_NOT_CONNECTED for a device that left the bus), on Linux as
// the kernel's. The kind is the errno value's on every platform, so that
// the tool does the same with it everywhere.
#pragma once

#include "hid/bus/hid_error.h"

namespace korvane {

HidError PlatformFailure(int error, std::string detail = {});

}  // namespace korvane
