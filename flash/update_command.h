// The one-button update: find the device, decode the images, run the
// update procedure and close the device. Its button ends the dialog.
#pragma once

#include <set>
#include <string>

#include "flash/device_finder.h"
#include "flash/update_procedure.h"

namespace korvane {

// `known`: what the dialog knows of the bootloader before the update;
// `shownOnce`: what discovery has said in this run, which its two looks for
// the device add to and never repeat.
UpdateOutcome UpdateFirmware(FlashLink& link, DeviceFinder& finder, CFirmwareImages& images, BootloaderState known,
                             std::set<std::string>& shownOnce);

}  // namespace korvane
