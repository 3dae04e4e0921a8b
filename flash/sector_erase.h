// Erasing the flash sectors that an update will rewrite.
#pragma once

#include <cstdint>

#include "flash/flash_link.h"
#include "flash/flash_sectors.h"

namespace korvane {

// Erases sector 4 for an old bootloader (or one whose version mark is
// erased) and sectors 3 to 0 for firmware
// other than the current one, in that order; a failed sector never stops
// the plan. Nothing is erased unless the images that are to be written back
// are decoded. The versions are the ones the device last told. True when
// every planned sector was erased.
bool Erase(FlashLink& link, const CFirmwareImages& images, int32_t blVersion, uint32_t fwVersion);

// Erases one sector, waiting its erase wait before reading the device's
// answer; true when the device answered that it did.
bool EraseSector(FlashLink& link, const FlashSector& sector);

}  // namespace korvane
