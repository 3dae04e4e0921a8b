// The one line that closes a command which changes or judges the device:
// what it found or did, and what to do next.
#pragma once

#include <cstdint>
#include <string>

#include "flash/flash_verify.h"
#include "flash/update_procedure.h"
#include "flash/version_check.h"

namespace korvane {

std::string UpdateClosingLine(const UpdateOutcome& outcome);
std::string VerifyClosingLine(const VerifyOutcome& outcome);
// fwVersion: the firmware version discovery read.
std::string VersionClosingLine(const VersionCheckOutcome& outcome, uint32_t fwVersion);

// The bootloader's version as the status text shows it: its mark in hex
// ("24" for '$').
std::string BootloaderVersionText(int32_t version);

// What korvane update would write to a device with these versions.
struct UpdateWork {
    bool bootloader;
    bool firmware;
};
UpdateWork WorkOfUpdate(int32_t blVersion, uint32_t fwVersion);

}  // namespace korvane
