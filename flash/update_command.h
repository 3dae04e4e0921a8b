// The one-button update: find the device, decode the images, run the
// update procedure, close the device and end.
#pragma once

#include "flash/flash_link.h"

namespace korvane {

void UpdateFirmware(FlashLink& link);

}  // namespace korvane
