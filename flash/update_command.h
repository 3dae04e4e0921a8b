// The one-button update: find the device, decode the images, run the
// update procedure and close the device. Its button ends the dialog.
#pragma once

#include "flash/update_procedure.h"

namespace korvane {

UpdateOutcome UpdateFirmware(FlashLink& link);

}  // namespace korvane
