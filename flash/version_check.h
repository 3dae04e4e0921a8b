// The version check: whether the digitizer's bootloader and firmware need an
// update. Writes nothing to the device's flash.
#pragma once

#include "flash/bootloader_steps.h"
#include "flash/device_finder.h"
#include "flash/flash_link.h"

namespace korvane {

struct VersionCheckOutcome {
    bool checked = false;        // a version was read
    bool found = false;          // discovery found the device (its firmware version is the digitizer's)
    std::string reason;          // why not
    bool restarted = false;      // the device took the closing reset request
    BootloaderState bootloader;  // what is known of the bootloader after the check
};

// Finds the device, enters its bootloader, asks for the bootloader version,
// shows both versions with a verdict, leaves the bootloader and closes the
// device. Its button ends the dialog. `known`: what the dialog knows of the
// bootloader before the check.
VersionCheckOutcome VersionCheck(FlashLink& link, DeviceFinder& finder, BootloaderState known);

// "BOOTLOADER Ver. %x \r\nFW Ver. 0x%x".
std::string VersionsText(int32_t blVersion, uint32_t fwVersion);
// Whether the bootloader and the firmware are the versions built in.
bool VersionsAreCurrent(int32_t blVersion, uint32_t fwVersion);
// The versions and the verdict.
std::string VersionVerdictText(int32_t blVersion, uint32_t fwVersion);

}  // namespace korvane
