// The one-button update: find the device, decode the images, run the
// update procedure and close the device. Its button ends the dialog.
#pragma once

#include "flash/flash_link.h"

namespace korvane {

void UpdateFirmware(FlashLink& link);

}  // namespace korvane
