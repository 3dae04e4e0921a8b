// The one line that closes a command which changes or judges the device:
// what it found or did, and what to do next.
#pragma once

#include <cstdint>
#include <string>

#include "flash/flash_verify.h"
#include "flash/update_procedure.h"
#include "flash/version_check.h"

namespace korvane {

// How the closing lines name the commands a user runs next, in the words
// of the front end: a console names the command line, for the device it
// ran on where several are attached ("korvane update --device NAME"); the
// windowed program, its update and verify.
struct NextCommands {
    std::string update = "korvane update";  // "Run korvane update again to finish it."
    std::string verify = "korvane verify";  // "Next: korvane verify checks its flash."
    std::string version = "korvane version";

    // The console's, for the device of this name.
    static NextCommands ForDevice(const std::string& name);
    // The windowed program's.
    static NextCommands Windowed();
};

std::string UpdateClosingLine(const UpdateOutcome& outcome, const NextCommands& next = {});
std::string VerifyClosingLine(const VerifyOutcome& outcome, const NextCommands& next = {});
// fwVersion: the firmware version discovery read.
std::string VersionClosingLine(const VersionCheckOutcome& outcome, uint32_t fwVersion, const NextCommands& next = {});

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
